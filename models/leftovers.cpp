#include "models/leftovers.h"

#include <algorithm>
#include <system_error>

#include "models/launcher.h"
#include "models/partial_file.h"

namespace {
bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// `name` is `prefix` followed by a decimal number and then `suffix`.
bool numbered(std::string_view name, std::string_view prefix, std::string_view suffix) {
  if (name.size() < prefix.size() + suffix.size()) return false;
  if (name.substr(0, prefix.size()) != prefix) return false;
  if (name.substr(name.size() - suffix.size()) != suffix) return false;
  return allDigits(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

std::string_view nameOf(const std::filesystem::path& path, std::string& storage) {
  auto text = path.filename().u8string();
  storage.assign(text.begin(), text.end());
  return storage;
}
}  // namespace

bool engineFolderName(std::string_view name) { return numbered(name, engineFolderPrefix, ""); }

bool partialFileName(std::string_view name, const std::vector<modelSource>& entries) {
  return std::any_of(entries.begin(), entries.end(), [name](const modelSource& entry) {
    return !entry.fileName.empty() && numbered(name, partialFilePrefix(entry.fileName), partialFileSuffix);
  });
}

void sweepLeftovers(const std::filesystem::path& dir, const std::vector<modelSource>& entries) {
  std::error_code failed;
  std::vector<std::filesystem::path> leftovers;
  for (std::filesystem::directory_iterator it(dir, failed), end; !failed && it != end; it.increment(failed)) {
    // Links are never followed or removed: only what the receiver itself made is swept.
    auto type = it->symlink_status(failed).type();
    if (failed) break;
    std::string storage;
    auto name = nameOf(it->path(), storage);
    bool leftover = type == std::filesystem::file_type::directory ? engineFolderName(name)
                    : type == std::filesystem::file_type::regular ? partialFileName(name, entries)
                                                                  : false;
    if (leftover) leftovers.push_back(it->path());
  }
  for (const auto& path : leftovers) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
}
