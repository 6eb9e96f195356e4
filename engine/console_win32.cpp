#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <bit>
#include <cstdint>

#include "engine/console.h"

namespace engine {

namespace {
// Wine's crash handler does not consult the error mode and starts its debugger, which shows a
// crash box wherever there is a display: a crash ends the process here, at once, with the
// exception's code as its exit code.
LONG WINAPI endOnCrash(EXCEPTION_POINTERS* exception) {
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}
}  // namespace

void suppressErrorBoxes() {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  SetUnhandledExceptionFilter(endOnCrash);
}

std::FILE* openModelFile(const nativeChar* path) { return _wfopen(path, L"rb"); }

void useBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}

int allowedProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 0;
  return std::popcount(static_cast<std::uintptr_t>(process));
}

}  // namespace engine
