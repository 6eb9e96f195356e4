#pragma once
// What a folder holds, as the file system itself describes each entry, and a removal that never
// follows a link. On Windows a junction, a directory link and every other reparse point count
// as links: the system's own attributes say so, where the C++ library's status calls follow them.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class entryType { file, folder, link, other };

struct folderEntry {
  std::filesystem::path path;  // in the system's own form
  // The entry's name as text (UTF-8 on Windows, the name's bytes on POSIX); none for a name
  // that has no UTF-8 form (an unpaired surrogate, legal on NTFS).
  std::optional<std::string> name;
  entryType type = entryType::other;
};

// The entries directly inside `folder`; as many as could be read (none when it cannot be read).
std::vector<folderEntry> folderEntries(const std::filesystem::path& folder);

// Removes `path`: a link as itself (never what it points to), a file, or a folder after all it
// holds, never descending into a link, nor into an entry that changed since its folder was
// listed. What cannot be removed stays where it is.
void removeTree(const std::filesystem::path& path);

}  // namespace platform
