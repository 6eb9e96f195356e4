# Third-party sources: fetched and verified into build/_deps by fetch-deps.sh, then built here
# for the current target. Nothing third-party lives in the source tree.
set(TALLOWICK_DEPS "${CMAKE_SOURCE_DIR}/build/_deps" CACHE PATH "Folder of fetched dependencies")

execute_process(
  COMMAND bash "${CMAKE_SOURCE_DIR}/cmake/fetch-deps.sh" "${TALLOWICK_DEPS}"
  RESULT_VARIABLE fetch_result)
if(NOT fetch_result EQUAL 0)
  message(FATAL_ERROR "Fetching dependencies failed (see the dependency named above)")
endif()

set(WHISPER_SOURCE "${TALLOWICK_DEPS}/whisper.cpp")
# The same with the project's SSE2 kernels (patches/ggml-sse2.patch, applied by fetch-deps.sh),
# which TALLOWICK_SSE2_KERNELS switches on where the compiler targets SSE2 without SSE3.
set(WHISPER_SSE2_SOURCE "${TALLOWICK_DEPS}/whisper.cpp-sse2")
# And with the project's AVX2 kernels (patches/ggml-avx2.patch), switched on by
# TALLOWICK_AVX2_KERNELS where the compiler targets AVX2, FMA and F16C.
set(WHISPER_AVX2_SOURCE "${TALLOWICK_DEPS}/whisper.cpp-avx2")
# A changed pin or patch configures again, which runs fetch-deps.sh, which fetches anew.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/fetch-deps.sh"
  "${CMAKE_SOURCE_DIR}/cmake/patches/ggml-sse2.patch" "${CMAKE_SOURCE_DIR}/cmake/patches/ggml-avx2.patch")

# nlohmann/json: only that header tree, never the host's whole /usr/include.
add_library(json INTERFACE)
target_include_directories(json SYSTEM INTERFACE "${TALLOWICK_DEPS}/json-include")

# QR Code generator (C++).
add_library(qrcodegen STATIC "${TALLOWICK_DEPS}/qrcodegen/cpp/qrcodegen.cpp")
target_include_directories(qrcodegen SYSTEM PUBLIC "${TALLOWICK_DEPS}/qrcodegen/cpp")

# whisper.cpp with its ggml, built once per instruction-set flavour. No GPU, no BLAS.
function(tallowick_whisper_library name)
  tallowick_whisper_library_from(${name} "${WHISPER_SOURCE}" ${ARGN})
endfunction()

function(tallowick_whisper_library_from name source)
  add_library(${name} STATIC
    "${source}/ggml.c" "${source}/ggml-alloc.c"
    "${source}/ggml-backend.c" "${source}/ggml-quants.c"
    "${source}/whisper.cpp")
  target_include_directories(${name} SYSTEM PUBLIC "${source}")
  target_compile_definitions(${name} PRIVATE _XOPEN_SOURCE=600 $<$<PLATFORM_ID:Linux>:_GNU_SOURCE>)
  target_compile_options(${name} PRIVATE ${ARGN} -w -O3)
  target_link_libraries(${name} PUBLIC Threads::Threads $<$<PLATFORM_ID:Linux>:m>)
endfunction()

find_package(Threads REQUIRED)

if(WIN32)
  set(avx2_flags -mavx -mavx2 -mfma -mf16c -msse3 -mssse3 -mno-avx512f)
  tallowick_whisper_library_from(whisper_avx2 "${WHISPER_AVX2_SOURCE}" ${avx2_flags} -DTALLOWICK_AVX2_KERNELS)
  # As fetched: the AVX2 kernel tests' reference and the benchmark's peer.
  tallowick_whisper_library(whisper_avx2_fetched ${avx2_flags})
  tallowick_whisper_library_from(whisper_sse2 "${WHISPER_SSE2_SOURCE}" -msse2 -mfpmath=sse -DTALLOWICK_SSE2_KERNELS)
  # As fetched, without the SSE2 kernels: the kernel tests' reference and the benchmark's peer.
  tallowick_whisper_library(whisper_sse2_fetched -msse2 -mfpmath=sse)

  # libcurl with Schannel (Windows' own TLS and certificate store), HTTP only, static.
  set(BUILD_SHARED_LIBS OFF CACHE BOOL "" FORCE)
  foreach(option CURL_USE_SCHANNEL)
    set(${option} ON CACHE BOOL "" FORCE)
  endforeach()
  foreach(option CURL_USE_OPENSSL BUILD_CURL_EXE CURL_ZLIB USE_LIBIDN2 CURL_USE_LIBPSL
                 CURL_USE_LIBSSH2 ENABLE_MANUAL BUILD_TESTING CURL_ENABLE_EXPORT_TARGET)
    set(${option} OFF CACHE BOOL "" FORCE)
  endforeach()
  set(HTTP_ONLY ON CACHE BOOL "" FORCE)
  add_subdirectory("${TALLOWICK_DEPS}/curl" "${CMAKE_BINARY_DIR}/_curl" EXCLUDE_FROM_ALL SYSTEM)
  add_library(curl_windows INTERFACE)
  target_link_libraries(curl_windows INTERFACE libcurl ws2_32 crypt32 secur32 bcrypt advapi32 normaliz)
  target_compile_definitions(curl_windows INTERFACE CURL_STATICLIB)
  add_library(tallowick::curl ALIAS curl_windows)

  # GoogleTest for the Windows-side tests, from Debian's sources.
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest "${CMAKE_BINARY_DIR}/_googletest" EXCLUDE_FROM_ALL SYSTEM)
else()
  tallowick_whisper_library(whisper_host -march=x86-64-v2)
  # The SSE2 kernels and their reference on the host (x86-64 has SSE2, not SSE3), for the
  # kernel tests, also under the sanitizers, and for profiling the SSE2 code paths.
  tallowick_whisper_library_from(whisper_host_sse2 "${WHISPER_SSE2_SOURCE}" -march=x86-64 -DTALLOWICK_SSE2_KERNELS)
  tallowick_whisper_library(whisper_host_sse2_fetched -march=x86-64)
  # The same pair for the AVX2 kernels (the host engine itself keeps x86-64-v2, as fetched).
  set(avx2_flags -march=x86-64-v2 -mavx -mavx2 -mfma -mf16c -mno-avx512f)
  tallowick_whisper_library_from(whisper_host_avx2 "${WHISPER_AVX2_SOURCE}" ${avx2_flags} -DTALLOWICK_AVX2_KERNELS)
  tallowick_whisper_library(whisper_host_avx2_fetched ${avx2_flags})
  find_package(CURL REQUIRED)
  find_package(OpenSSL REQUIRED)
  find_package(GTest REQUIRED)
  add_library(tallowick::curl ALIAS CURL::libcurl)
endif()
