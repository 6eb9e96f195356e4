// The folder listing over std::filesystem: on POSIX its link status is lstat, and remove_all
// removes a link without following it.
#include <system_error>

#include "platform/folders.h"

namespace platform {

namespace {
entryType typeOf(std::filesystem::file_type type) {
  switch (type) {
    case std::filesystem::file_type::regular: return entryType::file;
    case std::filesystem::file_type::directory: return entryType::folder;
    case std::filesystem::file_type::symlink: return entryType::link;
    default: return entryType::other;
  }
}
}  // namespace

std::vector<folderEntry> folderEntries(const std::filesystem::path& folder) {
  std::vector<folderEntry> entries;
  std::error_code failed;
  for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) {
    const auto type = it->symlink_status(failed).type();
    if (failed) break;
    entries.push_back({it->path(), it->path().filename().string(), typeOf(type)});
  }
  return entries;
}

void removeTree(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace platform
