#pragma once
// Removing a folder tree without ever following a link. Each entry is opened as itself (never
// what a link points to), and the step taken comes from that open entry's own facts, checked
// against what its folder's listing said: an entry swapped between the listing and the open is
// left alone. The Windows body (folders_win32.cpp) opens by handle and removes through the same
// handle; a test's stand-in plays the file system on the host.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// The attribute bits the steps are taken from, with the values Windows gives them.
inline constexpr std::uint32_t folderAttribute = 0x10;         // FILE_ATTRIBUTE_DIRECTORY
inline constexpr std::uint32_t reparsePointAttribute = 0x400;  // FILE_ATTRIBUTE_REPARSE_POINT

// Which file an entry is: its volume's serial number and its index on that volume.
struct fileIdentity {
  std::uint32_t volume = 0;
  std::uint64_t index = 0;
  bool operator==(const fileIdentity&) const = default;
};

// What is known of an entry: its attribute bits and, where the source tells it, which file it is.
struct entryFacts {
  std::uint32_t attributes = 0;
  std::optional<fileIdentity> identity;
};

// One entry of a folder's listing: its name and what the listing said of it.
struct listedEntry {
  std::filesystem::path name;
  entryFacts facts;
};

enum class removalStep {
  descend,     // a folder: its entries first, then itself
  removeLink,  // a link (a junction, a directory or file link): the link alone
  removeFile,
  refuse,  // not what the listing described, or a link opened as its target: left as it is
};

// The step for an entry its folder's listing described as `listed` and whose open handle
// describes it as `opened`.
removalStep removalStepFor(const entryFacts& listed, const entryFacts& opened);

// An entry held open as itself; closing it (destruction) ends the hold.
class openEntry {
public:
  virtual ~openEntry() = default;
  // What the handle says of the entry.
  virtual entryFacts facts() = 0;
  // A folder's entries but "." and "..", read through this handle; as many as could be read.
  virtual std::vector<listedEntry> entries() = 0;
  // Removes the entry this handle holds (a folder only once it is empty); false when refused.
  virtual bool remove() = 0;
};

// The file system as the removal sees it.
class entryOpener {
public:
  virtual ~entryOpener() = default;
  // What the file system says of the entry at `path` without opening it; none when absent.
  virtual std::optional<entryFacts> look(const std::filesystem::path& path) = 0;
  // Opens the entry at `path` itself, never what a link points to; null when it cannot be.
  virtual std::unique_ptr<openEntry> open(const std::filesystem::path& path) = 0;
};

// Removes `path` and all it holds through `system`, taking each entry's step from its open
// handle; what is refused or cannot be removed stays, and so do the folders that hold it.
void removeTreeThrough(entryOpener& system, const std::filesystem::path& path);

}  // namespace platform
