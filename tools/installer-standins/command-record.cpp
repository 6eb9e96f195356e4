// command-record: appends the command line it was started with, as one UTF-8 line, to the file
// that TALLOWICK_RECORD names, and exits with the status that TALLOWICK_RECORD_STATUS gives (0).
// A test copies it over a program that the code under test runs, to see the exact command.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/utf16.h"

namespace {

std::wstring environment(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length > 0 && length < 1024 ? std::wstring(value, length) : std::wstring();
}

}  // namespace

int wmain() {
  const std::wstring log = environment(L"TALLOWICK_RECORD");
  if (log.empty()) return 9;
  FILE* out = _wfopen(log.c_str(), L"ab");
  if (!out) return 9;
  const std::string line = platform::narrow(GetCommandLineW()) + "\n";
  const bool written = std::fwrite(line.data(), 1, line.size(), out) == line.size();
  if (std::fclose(out) != 0 || !written) return 9;
  const std::wstring status = environment(L"TALLOWICK_RECORD_STATUS");
  return status.empty() ? 0 : std::wcstol(status.c_str(), nullptr, 10);
}
