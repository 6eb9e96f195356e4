// The removal's steps and its walk over a stand-in file system: what is opened decides, checked
// against what the listing said, so a folder swapped for a junction after the listing, or a link
// that the open followed, is never descended into.
#include "platform/tree_removal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {
using platform::entryFacts;
using platform::fileIdentity;
using platform::removalStep;

constexpr std::uint32_t folder = platform::folderAttribute;
constexpr std::uint32_t link = platform::reparsePointAttribute;
constexpr std::uint32_t file = 0x20;  // an archive bit only: a plain file

// Every entry sits on volume 7, so two facts name the same entry exactly when their indexes match.
entryFacts facts(std::uint32_t attributes, std::uint64_t index) { return {attributes, fileIdentity{7, index}}; }

// An entry is acted on only if identity and kind both match the listing. Identity alone is not
// enough: a followed link has the same index but has lost its link attribute. The top has no
// listed identity, so what its handle says decides, and a junction there is removed as a link
// instead of refused.
TEST(removalStep, takenFromTheOpenEntryCheckedAgainstTheListing) {
  struct row {
    const char* name;
    entryFacts listed, opened;
    removalStep step;
  };
  const row rows[] = {
      {"a folder", facts(folder, 1), facts(folder, 1), removalStep::descend},
      {"a file", facts(file, 1), facts(file, 1), removalStep::removeFile},
      {"a junction", facts(folder | link, 1), facts(folder | link, 1), removalStep::removeLink},
      {"a file link", facts(file | link, 1), facts(file | link, 1), removalStep::removeLink},
      {"a folder swapped for a junction", facts(folder, 1), facts(folder | link, 2), removalStep::refuse},
      {"a folder swapped for another folder", facts(folder, 1), facts(folder, 2), removalStep::refuse},
      {"the same index on another volume", facts(folder, 1), {folder, fileIdentity{8, 1}}, removalStep::refuse},
      {"a link the open followed", facts(folder | link, 1), facts(folder, 1), removalStep::refuse},
      {"a file become a folder", facts(file, 1), facts(folder, 1), removalStep::refuse},
      {"a folder become a file", facts(folder, 1), facts(file, 1), removalStep::refuse},
      {"the top, listed without identity", {folder, std::nullopt}, facts(folder, 1), removalStep::descend},
      {"the top, a junction by its handle", {folder, std::nullopt}, facts(folder | link, 1), removalStep::removeLink},
  };
  for (const row& r : rows) EXPECT_EQ(platform::removalStepFor(r.listed, r.opened), r.step) << r.name;
}

// A file system in memory, by path with "/" separators. `openedAs` is what an open finds in
// place of what is listed: an entry swapped since the listing, or a link the open follows.
class fakeFileSystem final : public platform::entryOpener {
public:
  std::map<std::string, entryFacts> entries;
  // Looked up before `entries` on an open, while listings keep using `entries`; that gap is how a
  // test stages a swap.
  std::map<std::string, entryFacts> openedAs;
  std::vector<std::string> listed, removed;

  std::optional<entryFacts> look(const std::filesystem::path& path) override {
    auto found = entries.find(path.generic_string());
    if (found == entries.end()) return std::nullopt;
    // Gives no identity, which puts the top of a removal in the "listed without identity" case
    // above.
    return entryFacts{found->second.attributes, std::nullopt};
  }
  std::unique_ptr<platform::openEntry> open(const std::filesystem::path& path) override;

  // Direct children only. For "top/sub", "top/sub/b.txt" gives "b.txt", while
  // "top/sub/deeper/c.txt" is passed over for its further slash. The slash added to the prefix
  // keeps out siblings whose names merely begin alike.
  std::vector<std::string> inside(const std::string& path) const {
    std::vector<std::string> names;
    for (const auto& [entry, _] : entries)
      if (entry.starts_with(path + "/") && entry.find('/', path.size() + 1) == std::string::npos)
        names.push_back(entry.substr(path.size() + 1));
    return names;
  }
};

class fakeEntry final : public platform::openEntry {
public:
  fakeEntry(fakeFileSystem& system, std::string path, entryFacts opened)
      : system(system), path(std::move(path)), opened(opened) {}
  entryFacts facts() override { return opened; }
  std::vector<platform::listedEntry> entries() override {
    // Logged on each listing, so a test can show that a link was never looked into.
    system.listed.push_back(path);
    std::vector<platform::listedEntry> found;
    // Each child carries the facts stored for it, not those in `openedAs`. The result is a copy,
    // so removing children while walking it is harmless.
    for (const std::string& name : system.inside(path)) found.push_back({name, system.entries.at(path + "/" + name)});
    return found;
  }
  // Refusing a folder that still holds something makes the order of removal matter: a parent tried
  // too early stays in the map. Going by the opened attributes, a link is erased alone and what
  // lies under its path remains.
  bool remove() override {
    // A folder goes only once empty; a link goes as itself, whatever its target holds.
    if ((opened.attributes & link) == 0 && !system.inside(path).empty()) return false;
    system.entries.erase(path);
    system.removed.push_back(path);
    return true;
  }

private:
  // A reference to the live file system, which must outlive the entry; a removal is seen at once
  // by the other open entries.
  fakeFileSystem& system;
  std::string path;
  entryFacts opened;
};

std::unique_ptr<platform::openEntry> fakeFileSystem::open(const std::filesystem::path& path) {
  const std::string name = path.generic_string();
  if (auto swapped = openedAs.find(name); swapped != openedAs.end())
    return std::make_unique<fakeEntry>(*this, name, swapped->second);
  auto found = entries.find(name);
  // An entry that is gone opens as null, as one removed by someone else would.
  if (found == entries.end()) return nullptr;
  return std::make_unique<fakeEntry>(*this, name, found->second);
}

// top/{a.txt, sub/{b.txt, deeper/{c.txt}}, other/{d.txt}}
fakeFileSystem tree() {
  // Indexes are handed out in order: folders get 1 to 4, with "top/sub" at 2, and files 5 to 8.
  // Tests below rely on these numbers.
  fakeFileSystem system;
  std::uint64_t index = 0;
  for (const char* folderPath : {"top", "top/sub", "top/sub/deeper", "top/other"})
    system.entries[folderPath] = facts(folder, ++index);
  for (const char* filePath : {"top/a.txt", "top/sub/b.txt", "top/sub/deeper/c.txt", "top/other/d.txt"})
    system.entries[filePath] = facts(file, ++index);
  return system;
}

TEST(treeRemoval, removesEachFolderAfterAllItHolds) {
  fakeFileSystem system = tree();
  platform::removeTreeThrough(system, "top");
  // Since a folder with contents cannot be removed here, an empty map already proves that children
  // went first.
  EXPECT_TRUE(system.entries.empty());
  ASSERT_FALSE(system.removed.empty());
  EXPECT_EQ(system.removed.back(), "top");
}

TEST(treeRemoval, aLinkInsideGoesAsItselfAndIsNeverListed) {
  fakeFileSystem system = tree();
  // Listed and opened alike, so it is a true link and is removed without a listing. "top/sub" can
  // then be emptied and removed as well.
  system.entries["top/sub/junction"] = facts(folder | link, 50);
  platform::removeTreeThrough(system, "top");
  EXPECT_TRUE(system.entries.empty());
  EXPECT_EQ(std::count(system.listed.begin(), system.listed.end(), "top/sub/junction"), 0);
  EXPECT_EQ(std::count(system.removed.begin(), system.removed.end(), "top/sub/junction"), 1);
}

TEST(treeRemoval, aFolderSwappedForAJunctionAfterTheListingIsLeftAlone) {
  fakeFileSystem system = tree();
  // The listing says folder with index 2, the open finds a link with index 99, so the step is to
  // refuse. "top" then fails to go because "top/sub" is still inside, and the walk carries on with
  // the siblings.
  system.openedAs["top/sub"] = facts(folder | link, 99);
  platform::removeTreeThrough(system, "top");
  EXPECT_TRUE(system.entries.contains("top/sub/deeper/c.txt")) << "nothing is removed through the junction";
  EXPECT_EQ(std::count(system.listed.begin(), system.listed.end(), "top/sub"), 0);
  EXPECT_FALSE(system.entries.contains("top/other")) << "the rest of the tree still goes";
  EXPECT_FALSE(system.entries.contains("top/a.txt"));
  EXPECT_TRUE(system.entries.contains("top")) << "the folder holding what stayed stays";
}

TEST(treeRemoval, aLinkTheOpenFollowedIsLeftAlone) {
  fakeFileSystem system = tree();
  // The index is 2 on both sides, so only the missing link attribute gives the followed link away.
  system.entries["top/sub"] = facts(folder | link, 2);  // listed as a link; its open finds the target
  system.openedAs["top/sub"] = facts(folder, 2);
  platform::removeTreeThrough(system, "top");
  EXPECT_TRUE(system.entries.contains("top/sub/deeper/c.txt"));
  EXPECT_EQ(std::count(system.listed.begin(), system.listed.end(), "top/sub"), 0);
}

TEST(treeRemoval, theTopItselfByItsHandle) {
  fakeFileSystem asLink = tree();
  // The lookup still says plain folder, but carries no identity to contradict, so the handle's
  // link attribute decides and only "top" is removed.
  asLink.openedAs["top"] = facts(folder | link, 1);
  platform::removeTreeThrough(asLink, "top");
  EXPECT_EQ(asLink.removed, std::vector<std::string>{"top"}) << "a top that is a link goes as itself";
  EXPECT_TRUE(asLink.listed.empty());
  EXPECT_TRUE(asLink.entries.contains("top/sub/b.txt")) << "and nothing through it";

  // Removing a tree that does not exist ends quietly, with nothing removed.
  fakeFileSystem absent;
  platform::removeTreeThrough(absent, "top");
  EXPECT_TRUE(absent.removed.empty());
}

}  // namespace
