# The receiver's portable core and its Windows adapters: receiver/, ui/, models/ and language/
# form one library; start-up in receiver/ wires them (scripts/include-graph checks the layering).
# Files named *_win32.cpp hold Win32 calls and are built only for Windows; main*.cpp files are
# program entry points, built by their own targets.
set(core_sources)
foreach(dir receiver ui models language)
  file(GLOB dir_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/${dir}/*.cpp")
  list(APPEND core_sources ${dir_sources})
endforeach()
list(FILTER core_sources EXCLUDE REGEX "/main[^/]*\\.cpp$")
if(NOT WIN32)
  list(FILTER core_sources EXCLUDE REGEX "_win32\\.cpp$")
endif()
add_library(tallowick_core STATIC ${core_sources})
target_include_directories(tallowick_core PUBLIC "${CMAKE_SOURCE_DIR}")
target_compile_options(tallowick_core PRIVATE ${TALLOWICK_WARNINGS})
target_link_libraries(tallowick_core PUBLIC platform protocol qrcodegen json tallowick::curl)
if(WIN32)
  target_link_libraries(tallowick_core PUBLIC user32 gdi32 shell32 comdlg32 comctl32 advapi32 msimg32 winmm)
endif()

# The engine's licence text, embedded from the fetched whisper.cpp sources at configure time
# (generated, never committed), with line ends "\n".
file(READ "${WHISPER_SOURCE}/LICENSE" engine_licence)
string(REPLACE "\r" "" engine_licence "${engine_licence}")
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/generated/engine_licence.cpp" @ONLY CONTENT
  "#include \"models/launcher.h\"\n\nnamespace models {\n\nstd::string_view engineLicence() {\n  return R\"licence(@engine_licence@)licence\";\n}\n\n}  // namespace models\n")
target_sources(tallowick_core PRIVATE "${CMAKE_BINARY_DIR}/generated/engine_licence.cpp")
# A host build runs the host engine program in place of the receiver's embedded builds.
if(NOT WIN32)
  set_source_files_properties("${CMAKE_SOURCE_DIR}/models/engine_builds_host.cpp" PROPERTIES
    COMPILE_DEFINITIONS "$<$<TARGET_EXISTS:whisper_engine>:TALLOWICK_HOST_ENGINE=\"$<TARGET_FILE:whisper_engine>\">")
endif()
# The two engine builds as RCDATA, written out byte for byte by the launcher: compiled into the
# receiver (resources/tallowick.rc includes it) and into the Windows test and benchmark programs
# that run the engine the receiver's way.
if(WIN32)
  set(TALLOWICK_ENGINE_RC "${CMAKE_BINARY_DIR}/generated/engines.rc")
  set(TALLOWICK_ENGINE_FILES "${CMAKE_BINARY_DIR}/engine/whisper-avx2.exe;${CMAKE_BINARY_DIR}/engine/whisper-sse2.exe")
  file(GENERATE OUTPUT "${TALLOWICK_ENGINE_RC}" CONTENT
"#include \"models/engine_resources.h\"
ENGINE_AVX2_RESOURCE RCDATA \"$<TARGET_FILE:whisper_engine_avx2>\"
ENGINE_SSE2_RESOURCE RCDATA \"$<TARGET_FILE:whisper_engine_sse2>\"
")
endif()
