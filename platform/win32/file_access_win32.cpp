/*
 * Opens files for sequential reading and for writing at given offsets. Each open function returns
 * an object that owns its handle, or null with `failure` filled in. The objects keep the path only
 * to name it in errors, which also carry the Windows error code.
 */
#include "platform/file_access.h"

#include <windows.h>

#include <mutex>
#include <string>

#include "platform/utf16.h"
#include "platform/win32/owned_handle_win32.h"

namespace platform {

namespace {
constexpr DWORD maxChunk = 1u << 30;  // one ReadFile/WriteFile call moves at most this much

// `code` is a parameter so that the last error is fetched before the text is built, since that
// work may overwrite it.
error failed(const char* operation, const std::filesystem::path& file, DWORD code) {
  return error::onPath(std::string(operation) + " " + narrow(file.wstring()) + ": Windows error " +
                       std::to_string(code));
}

class winReader final : public fileReader {
public:
  winReader(ownedKernelHandle h, std::filesystem::path file) : h(std::move(h)), file(std::move(file)) {}

  // Pipes and devices fail on the handle type, folders and reparse points on the attributes. A
  // failed query also counts as not regular.
  bool isRegular() const override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(h.get(), &info)) return false;
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  }

  error read(void* buffer, std::size_t capacity, std::size_t& got) override {
    DWORD n = 0;
    // Clamped before the cast: a capacity of 4 GiB would otherwise become 0 and look like the end
    // of the file. The caller must go by `got`, which may be less than `capacity` and is 0 at the
    // end.
    DWORD want = capacity > maxChunk ? maxChunk : static_cast<DWORD>(capacity);
    if (!ReadFile(h.get(), buffer, want, &n, nullptr)) {
      got = 0;
      return failed("read", file, GetLastError());
    }
    got = n;
    return error::ok();
  }

private:
  ownedKernelHandle h;
  std::filesystem::path file;
};

// A synchronous handle: WriteFile with an OVERLAPPED offset writes at that offset and moves no
// shared state that another writer relies on.
class winWriter final : public fileWriter {
public:
  winWriter(ownedKernelHandle h, std::filesystem::path file) : h(std::move(h)), file(std::move(file)) {}

  error writeAt(std::int64_t offset, const void* data, std::size_t size) override {
    auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
      OVERLAPPED at{};
      // The 64-bit offset is split into halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
      at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xffffffffu);
      at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
      DWORD want = size > maxChunk ? maxChunk : static_cast<DWORD>(size);
      DWORD n = 0;
      if (!WriteFile(h.get(), bytes, want, &n, &at)) return failed("write", file, GetLastError());
      // A successful call that wrote nothing would repeat forever, so it is reported as a write
      // fault.
      if (n == 0) return failed("write", file, ERROR_WRITE_FAULT);
      bytes += n;
      offset += n;
      size -= n;
    }
    return error::ok();
  }

  // The destructor closes too but drops the result, so only this call can report a failed close. A
  // second call returns ok.
  error close() override { return h.close() ? error::ok() : failed("close", file, GetLastError()); }

private:
  ownedKernelHandle h;
  std::filesystem::path file;
};
}  // namespace

std::unique_ptr<fileReader> openForReading(const std::filesystem::path& file, error& failure) {
  // Backup semantics let a folder open too, so that the caller can tell it is not a file.
  ownedKernelHandle h(CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) {
    failure = failed("open", file, GetLastError());
    return nullptr;
  }
  return std::make_unique<winReader>(std::move(h), file);
}

std::unique_ptr<fileWriter> createForWriting(const std::filesystem::path& file, error& failure) {
  // Empties an existing file. Others may read, rename or delete it meanwhile but not write; a
  // reader must itself share write access, as openForReading does.
  ownedKernelHandle h(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h) {
    failure = failed("open", file, GetLastError());
    return nullptr;
  }
  return std::make_unique<winWriter>(std::move(h), file);
}

}  // namespace platform
