// The folder listing and removal over FindFirstFileExW and the entries' own attributes: an entry
// with FILE_ATTRIBUTE_REPARSE_POINT is a link, which RemoveDirectoryW or DeleteFileW removes as
// itself, and whose target is never looked into.
#include <windows.h>

#include "platform/folders.h"
#include "platform/utf16.h"
#include "platform/win32/owned_handle_win32.h"

namespace platform {

namespace {

struct foundEntry {
  std::wstring name;
  DWORD attributes;
};

// The entries directly inside `folder` but "." and "..".
std::vector<foundEntry> findEntries(const std::wstring& folder) {
  std::vector<foundEntry> found;
  WIN32_FIND_DATAW data;
  const std::wstring pattern = folder + L"\\*";
  ownedSearch search(FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0));
  if (!search) return found;
  do {
    const std::wstring name = data.cFileName;
    if (name != L"." && name != L"..") found.push_back({name, data.dwFileAttributes});
  } while (FindNextFileW(search.get(), &data));
  return found;
}

bool isLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool isFolder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

entryType typeOf(DWORD attributes) {
  if (isLink(attributes)) return entryType::link;
  return isFolder(attributes) ? entryType::folder : entryType::file;
}

void removeEntry(const std::wstring& path, DWORD attributes) {
  if (isFolder(attributes) && !isLink(attributes)) {
    for (const foundEntry& inside : findEntries(path)) removeEntry(path + L"\\" + inside.name, inside.attributes);
    RemoveDirectoryW(path.c_str());
  } else if (isFolder(attributes)) {
    RemoveDirectoryW(path.c_str());  // a junction or directory link: the link alone
  } else {
    DeleteFileW(path.c_str());
  }
}

}  // namespace

std::vector<folderEntry> folderEntries(const std::filesystem::path& folder) {
  std::vector<folderEntry> entries;
  for (const foundEntry& found : findEntries(folder.native())) {
    entries.push_back({folder / found.name, utf16ToUtf8Exactly(std::u16string(found.name.begin(), found.name.end())),
                       typeOf(found.attributes)});
  }
  return entries;
}

void removeTree(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) removeEntry(path.native(), attributes);
}

}  // namespace platform
