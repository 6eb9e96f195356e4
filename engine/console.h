#pragma once
// The few process services the engine needs, one body per operating system: opening the model
// by its native path, binary standard streams, and the processors the process may run on.
#include <cstdio>

namespace engine {

#ifdef _WIN32
using nativeChar = wchar_t;  // arguments arrive as UTF-16 and are used as they are
// The process's end returns the memory at once; freeing the model and its buffers first, a few
// hundred MB page by page, kept the receiver waiting about 30 ms longer under Wine.
constexpr bool freeBeforeExit = false;
#else
using nativeChar = char;
constexpr bool freeBeforeExit = true;  // leak checkers run here
#endif

// No crash box, critical-error box or open-file box: a failing engine must end at once, so
// that the receiver sees its failure instead of waiting for its deadline.
void suppressErrorBoxes();

// The model file opened for binary reading, or null.
std::FILE* openModelFile(const nativeChar* path);

// No newline translation and no end-of-file character on standard input and output.
void useBinaryStandardStreams();

// Logical processors in the process's affinity mask; 0 when that cannot be read.
int allowedProcessors();

}  // namespace engine
