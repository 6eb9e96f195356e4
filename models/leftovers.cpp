#include "models/leftovers.h"

#include <algorithm>

#include "models/launcher.h"
#include "models/partial_file.h"

namespace models {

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
}  // namespace

bool engineFolderName(std::string_view name) { return numbered(name, engineFolderPrefix, ""); }

bool partialFileName(std::string_view name, const std::vector<modelSource>& entries) {
  return std::any_of(entries.begin(), entries.end(), [name](const modelSource& entry) {
    return !entry.fileName.empty() && numbered(name, partialFilePrefix(entry.fileName), partialFileSuffix);
  });
}

std::vector<std::filesystem::path> leftoversAmong(const std::vector<platform::folderEntry>& inside,
                                                  const std::vector<modelSource>& entries) {
  std::vector<std::filesystem::path> leftovers;
  for (const platform::folderEntry& entry : inside) {
    // Links are never followed or removed, and a name that is not text is not one the receiver
    // made: only what the receiver itself made is swept.
    if (!entry.name) continue;
    const bool leftover = entry.type == platform::entryType::folder ? engineFolderName(*entry.name)
                          : entry.type == platform::entryType::file ? partialFileName(*entry.name, entries)
                                                                    : false;
    if (leftover) leftovers.push_back(entry.path);
  }
  return leftovers;
}

void sweepLeftovers(const std::filesystem::path& dir, const std::vector<modelSource>& entries) {
  for (const auto& path : leftoversAmong(platform::folderEntries(dir), entries)) platform::removeTree(path);
}

}  // namespace models
