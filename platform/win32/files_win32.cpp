// Whole-file I/O through wide-character Win32 calls, so any user-profile path works.
#include <windows.h>

#include "platform/files.h"
#include "platform/utf16.h"
#include "platform/win32/owned_handle_win32.h"

namespace platform {

namespace {

constexpr DWORD ioChunk = 1u << 20;

// Call it directly after the failing Win32 call: it reads the last error first, before building
// the text can change it.
error failure(const char* what, const std::filesystem::path& file) {
  const DWORD code = GetLastError();
  return error::onPath(std::string(what) + " " + narrow(file.wstring()) + ": error " + std::to_string(code));
}


}  // namespace

error readFile(const std::filesystem::path& file, std::string& contents) {
  ownedKernelHandle f(
      CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return failure("cannot open", file);
  std::string read;
  std::string buffer(ioChunk, '\0');
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(f.get(), buffer.data(), ioChunk, &n, nullptr)) return failure("cannot read", file);
    if (n == 0) break;
    read.append(buffer.data(), n);
  }
  contents = std::move(read);
  return error::ok();
}

// The file inherits the per-user folder's access rights, which already keep other users out.
error writeFile(const std::filesystem::path& file, std::string_view contents) {
  ownedKernelHandle f(
      CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f) return failure("cannot create", file);
  const char* at = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    const DWORD chunk = left > ioChunk ? ioChunk : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!WriteFile(f.get(), at, chunk, &n, nullptr) || n == 0) return failure("cannot write", file);
    at += n;
    left -= n;
  }
  if (!FlushFileBuffers(f.get())) return failure("cannot flush", file);
  if (!f.close()) return failure("cannot close", file);
  return error::ok();
}

// CREATE_NEW tests and creates in one step, so of two callers racing for a name only one succeeds.
// `taken` tells the loser's case from other failures.
error createNewFile(const std::filesystem::path& file, bool& taken) {
  ownedKernelHandle f(CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  // No Win32 call may come between the open and `failure`, which reads the last error again.
  const DWORD code = GetLastError();
  taken = !f && (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS);
  if (!f) return failure("cannot create", file);
  if (!f.close()) return failure("cannot close", file);
  return error::ok();
}

error replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy.
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return failure("cannot replace", to);
  return error::ok();
}

}  // namespace platform
