// A stand-in for the engine in launcher tests. Its behaviour is read from a line that the test
// appends to the program's own file: "STANDIN <name> <exit code> <mode 0|1|2>". It records its
// arguments (the first also as its UTF-16 code units), working folder, input and process ids
// beside the model (its first argument), prints "<name> text" and exits with the given code; in mode 1 it starts a copy
// of itself and waits for a minute first, in mode 2 it crashes with an access violation instead. Like the engine, it
// first turns off the system's error boxes with the engine's own call.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "engine/console.h"

namespace {
std::wstring ownPath() {
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return path;
}

struct behaviour {
  std::string name = "unknown";
  int exitCode = 0;
  int mode = 0;
};
constexpr int sleepMode = 1;
constexpr int crashMode = 2;

behaviour readBehaviour() {
  std::ifstream in(std::filesystem::path(ownPath()), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  behaviour b;
  auto at = bytes.rfind("STANDIN ");
  if (at != std::string::npos) std::istringstream(bytes.substr(at + 8)) >> b.name >> b.exitCode >> b.mode;
  return b;
}

// Written with the wide Windows calls, so that a folder name that is not valid Unicode works.
void writeTrace(const std::wstring& model, const std::string& name, const std::string& what,
                const std::string& contents) {
  auto folder = model.substr(0, model.find_last_of(L"\\/") + 1);
  std::wstring wide(name.begin(), name.end()), suffix(what.begin(), what.end());
  // Written whole under a temporary name first, so a test that sees the file reads all of it.
  std::wstring file = folder + wide + L"." + suffix, partial = folder + wide + L".tmp";
  HANDLE out = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (out == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(out, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr);
  CloseHandle(out);
  MoveFileExW(partial.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING);
}

// Every UTF-16 code unit as four hex digits, so that what the test compares is the argument itself.
std::string hexUnits(const std::wstring& text) {
  std::string out;
  char unit[5];
  for (wchar_t c : text) {
    std::snprintf(unit, sizeof unit, "%04x", static_cast<unsigned>(c));
    out += unit;
  }
  return out;
}

std::string utf8(const std::wstring& text) {
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
  std::string out(size, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), out.data(), size, nullptr, nullptr);
  return out;
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
  engine::suppressErrorBoxes();
  if (argc == 2 && std::wstring(argv[1]) == L"grandchild") {
    Sleep(60'000);
    return 0;
  }
  if (argc < 3) return 1;
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  auto b = readBehaviour();
  std::wstring model = argv[1];
  std::string args;
  for (int i = 1; i < argc; ++i) args += utf8(argv[i]) + "\n";
  writeTrace(model, b.name, "args", args);
  writeTrace(model, b.name, "model16", hexUnits(model));
  wchar_t cwd[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, cwd);
  writeTrace(model, b.name, "cwd", utf8(cwd));
  std::string input((std::istreambuf_iterator<char>(std::cin.rdbuf())), std::istreambuf_iterator<char>());
  writeTrace(model, b.name, "stdin", input);
  writeTrace(model, b.name, "pid", std::to_string(GetCurrentProcessId()));
  if (b.mode == crashMode) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
  }
  if (b.mode == sleepMode) {
    std::wstring line = L"\"" + ownPath() + L"\" grandchild";
    STARTUPINFOW startup{sizeof startup};
    PROCESS_INFORMATION info{};
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                       &info)) {
      writeTrace(model, b.name, "child", std::to_string(info.dwProcessId));
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    }
    Sleep(60'000);
  }
  std::fputs((b.name + " text").c_str(), stdout);
  std::fflush(stdout);
  return b.exitCode;
}
