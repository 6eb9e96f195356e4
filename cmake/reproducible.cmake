# Windows builds are reproducible: two clean builds of one commit in different folders give the
# same bytes. Paths in debug information, __FILE__ and assertions are written relative to the
# tree, and the linker writes no time stamp into the PE header. Included before any target.
if(NOT WIN32)
  return()
endif()
# GCC tries the last matching map first, so the build folder (often inside the tree) comes second.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.>"
                    "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>")
add_link_options(-Wl,--no-insert-timestamp)
