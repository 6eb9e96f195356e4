# The Windows programs' release side: a version resource in the receiver and in both engine
# builds, and a linker map of each, from which scripts/package draws the third-party notices
# (every archive member and object the link took). Included after every target exists.
if(NOT WIN32)
  return()
endif()

set(TALLOWICK_COPYRIGHT "Copyright (C) 2026 The Tallowick Mobile developers")
set(TALLOWICK_MAPS "${CMAKE_BINARY_DIR}/maps")

# Writes generated/version-NAME.rc for the program NAME.exe.
function(tallowick_version_file name description out)
  set(TALLOWICK_FILE_DESCRIPTION "${description}")
  set(TALLOWICK_INTERNAL_NAME "${name}")
  set(TALLOWICK_ORIGINAL_FILENAME "${name}.exe")
  set(file "${CMAKE_BINARY_DIR}/generated/version-${name}.rc")
  configure_file("${CMAKE_SOURCE_DIR}/resources/version.rc.in" "${file}" @ONLY)
  set(${out} "${file}" PARENT_SCOPE)
endfunction()

function(tallowick_link_map target)
  get_target_property(name ${target} OUTPUT_NAME)
  target_link_options(${target} PRIVATE "-Wl,-Map=${TALLOWICK_MAPS}/${name}.map")
endfunction()

file(MAKE_DIRECTORY "${TALLOWICK_MAPS}")
# The receiver's own resource script includes version-tallowick.rc.
tallowick_version_file(tallowick "Tallowick Mobile receiver" receiver_version)
tallowick_link_map(tallowick)
foreach(flavour avx2 sse2)
  string(TOUPPER ${flavour} shown)
  tallowick_version_file(whisper-${flavour} "Tallowick Mobile speech engine (${shown})" engine_version)
  target_sources(whisper_engine_${flavour} PRIVATE "${engine_version}")
  tallowick_link_map(whisper_engine_${flavour})
endforeach()
