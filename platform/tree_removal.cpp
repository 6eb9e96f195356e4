#include "platform/tree_removal.h"

#include <utility>

namespace platform {

namespace {

bool isLink(const entryFacts& facts) { return (facts.attributes & reparsePointAttribute) != 0; }
bool isFolder(const entryFacts& facts) { return (facts.attributes & folderAttribute) != 0; }

// A folder being emptied: its open handle holds it in place while its listed entries go.
struct folderInRemoval {
  std::filesystem::path path;
  std::unique_ptr<openEntry> entry;
  std::vector<listedEntry> inside;
  std::size_t next = 0;  // index into `inside` of the entry to take next
};

// Opens the entry at `path` and takes its step: a file or link goes at once, a folder joins
// `folders` to be emptied first.
void takeEntry(entryOpener& system, const std::filesystem::path& path, const entryFacts& listed,
               std::vector<folderInRemoval>& folders) {
  std::unique_ptr<openEntry> entry = system.open(path);
  if (!entry) return;
  switch (removalStepFor(listed, entry->facts())) {
    case removalStep::descend: {
      std::vector<listedEntry> inside = entry->entries();
      folders.push_back({path, std::move(entry), std::move(inside)});
      break;
    }
    case removalStep::removeLink:
    case removalStep::removeFile: entry->remove(); break;
    case removalStep::refuse: break;
  }
}

}  // namespace

removalStep removalStepFor(const entryFacts& listed, const entryFacts& opened) {
  if (listed.identity && listed.identity != opened.identity) return removalStep::refuse;
  if (isLink(opened)) return removalStep::removeLink;
  // Listed as a link but opened as a plain entry: the open followed it (Wine does, for a Unix
  // symbolic link), so removing through this handle would remove the target.
  if (isLink(listed)) return removalStep::refuse;
  if (isFolder(listed) != isFolder(opened)) return removalStep::refuse;
  return isFolder(opened) ? removalStep::descend : removalStep::removeFile;
}

// Depth-first without recursion, so a deep tree cannot run the stack out.
void removeTreeThrough(entryOpener& system, const std::filesystem::path& path) {
  const std::optional<entryFacts> listed = system.look(path);
  if (!listed) return;
  std::vector<folderInRemoval> folders;
  takeEntry(system, path, *listed, folders);
  while (!folders.empty()) {
    folderInRemoval& folder = folders.back();
    if (folder.next == folder.inside.size()) {
      folder.entry->remove();
      folders.pop_back();
      continue;
    }
    const listedEntry& inside = folder.inside[folder.next++];
    const std::filesystem::path insidePath = folder.path / inside.name;
    const entryFacts insideFacts = inside.facts;
    takeEntry(system, insidePath, insideFacts, folders);  // may grow `folders`: `folder` is not used after
  }
}

}  // namespace platform
