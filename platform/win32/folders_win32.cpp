// The folder listing over FindFirstFileExW and the entries' own attributes, and the removal over
// handles: every entry is opened with FILE_FLAG_OPEN_REPARSE_POINT (the link itself, never its
// target), its step is taken from that handle's information, a folder is listed through its
// handle, and the entry is removed through the same handle. A folder is held open without
// FILE_SHARE_DELETE while it is emptied, so it cannot be renamed or replaced meanwhile. Every
// path is in the extended form, so a name ending in a dot or a space is that name.
#include <windows.h>

#include "platform/extended_path.h"
#include "platform/folders.h"
#include "platform/tree_removal.h"
#include "platform/utf16.h"
#include "platform/win32/entry_opener_win32.h"
#include "platform/win32/owned_handle_win32.h"

namespace platform {

static_assert(folderAttribute == FILE_ATTRIBUTE_DIRECTORY && reparsePointAttribute == FILE_ATTRIBUTE_REPARSE_POINT);

namespace {

// Room for a few hundred entries of a folder listing per call.
constexpr DWORD listingBufferBytes = 64 * 1024;
// The access a removal needs: to read the entry's information, to list a folder, to remove.
constexpr DWORD removalAccess = DELETE | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE;

struct foundEntry {
  std::wstring name;
  DWORD attributes;
};

// The path in the extended form; none when it has none.
std::optional<std::wstring> extendedForm(const std::filesystem::path& path) {
  std::wstring current(MAX_PATH, L'\0');
  DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
  if (length >= current.size()) {
    current.resize(length);
    length = GetCurrentDirectoryW(static_cast<DWORD>(current.size()), current.data());
  }
  current.resize(length < current.size() ? length : 0);
  return extendedPath(path.native(), current);
}

// The entries directly inside `folder` but "." and "..".
std::vector<foundEntry> findEntries(const std::filesystem::path& folder) {
  std::vector<foundEntry> found;
  const std::optional<std::wstring> extended = extendedForm(folder);
  if (!extended) return found;
  WIN32_FIND_DATAW data;
  const std::wstring pattern = *extended + (extended->ends_with(L'\\') ? L"*" : L"\\*");
  ownedSearch search(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
  if (!search) return found;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") found.push_back({name, data.dwFileAttributes});
  } while (FindNextFileW(search.get(), &data));
  return found;
}

entryType typeOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return entryType::link;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? entryType::folder : entryType::file;
}

// One folder listing record's entry, its identity on the listed folder's volume. FAT lists no
// file numbers (0) and ReFS none for a number beyond 64 bits (all ones): those entries are
// checked by their kind alone, their folders being held in place.
listedEntry listedFrom(const FILE_ID_BOTH_DIR_INFO& record, DWORD volume) {
  const std::wstring name(record.FileName, record.FileNameLength / sizeof(WCHAR));
  const auto index = static_cast<std::uint64_t>(record.FileId.QuadPart);
  std::optional<fileIdentity> identity;
  if (index != 0 && index != ~std::uint64_t{0}) identity = fileIdentity{volume, index};
  return {name, {record.FileAttributes, identity}};
}

class handleEntry final : public openEntry {
public:
  handleEntry(ownedKernelHandle handle, const BY_HANDLE_FILE_INFORMATION& information)
      : handle(std::move(handle)), information(information) {}

  entryFacts facts() override {
    const std::uint64_t index = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
    return {information.dwFileAttributes, fileIdentity{information.dwVolumeSerialNumber, index}};
  }

  std::vector<listedEntry> entries() override {
    std::vector<listedEntry> listed;
    std::vector<unsigned char> buffer(listingBufferBytes);
    for (FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
         GetFileInformationByHandleEx(handle.get(), kind, buffer.data(), listingBufferBytes);
         kind = FileIdBothDirectoryInfo) {
      for (DWORD at = 0;;) {
        const auto* record = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
        listedEntry entry = listedFrom(*record, information.dwVolumeSerialNumber);
        if (entry.name != L"." && entry.name != L"..") listed.push_back(std::move(entry));
        if (record->NextEntryOffset == 0) break;
        at += record->NextEntryOffset;
      }
    }
    return listed;
  }

  bool remove() override {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(handle.get(), FileDispositionInfo, &disposition, sizeof disposition) != FALSE;
  }

private:
  ownedKernelHandle handle;
  BY_HANDLE_FILE_INFORMATION information;
};

class handleOpener final : public entryOpener {
public:
  std::optional<entryFacts> look(const std::filesystem::path& path) override {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
    return entryFacts{attributes, std::nullopt};
  }

  std::unique_ptr<openEntry> open(const std::filesystem::path& path) override {
    ownedKernelHandle handle(CreateFileW(path.c_str(), removalAccess, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                         nullptr));
    BY_HANDLE_FILE_INFORMATION information;
    if (!handle || !GetFileInformationByHandle(handle.get(), &information)) return nullptr;
    return std::make_unique<handleEntry>(std::move(handle), information);
  }
};

}  // namespace

std::vector<folderEntry> folderEntries(const std::filesystem::path& folder) {
  std::vector<folderEntry> entries;
  for (const foundEntry& found : findEntries(folder)) {
    entries.push_back({folder / found.name, utf16ToUtf8Exactly(std::u16string(found.name.begin(), found.name.end())),
                       typeOf(found.attributes)});
  }
  return entries;
}

std::unique_ptr<entryOpener> handleEntryOpener() { return std::make_unique<handleOpener>(); }

void removeTree(const std::filesystem::path& path) {
  const std::optional<std::wstring> extended = extendedForm(path);
  if (!extended) return;
  handleOpener system;
  removeTreeThrough(system, *extended);
}

}  // namespace platform
