// The removal on the Windows file system: names ending in a dot or a space are those names, and a
// link inside the tree goes as itself, its target untouched.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "platform/folders.h"
#include "platform/win32/entry_opener_win32.h"
#include "tests/unit/scratch_folder.h"
#include "tests/windows/folder_links.h"

#include <winioctl.h>  // after windows.h, whose types it uses

namespace {
namespace fs = std::filesystem;

std::wstring extended(const fs::path& path) { return L"\\\\?\\" + path.wstring(); }

bool makeFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

// The reparse data of a junction, as FSCTL_SET_REPARSE_POINT takes it.
struct mountPointData {
  ULONG tag;
  USHORT dataLength;
  USHORT reserved;
  USHORT substituteOffset, substituteLength, printOffset, printLength;
  WCHAR names[512];
};

// Makes the empty folder `link` a junction to the folder `target`; false where the file system
// makes none (Wine 8 refuses FSCTL_SET_REPARSE_POINT).
bool makeJunction(const fs::path& link, const fs::path& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  const std::wstring substitute = L"\\??\\" + target.wstring();
  mountPointData data{};
  if (substitute.size() + 2 > std::size(data.names)) return false;
  const auto bytes = static_cast<USHORT>(substitute.size() * sizeof(WCHAR));
  data.tag = IO_REPARSE_TAG_MOUNT_POINT;
  data.substituteLength = bytes;
  data.printOffset = static_cast<USHORT>(bytes + sizeof(WCHAR));
  std::memcpy(data.names, substitute.c_str(), bytes);
  data.dataLength = static_cast<USHORT>(4 * sizeof(USHORT) + bytes + 2 * sizeof(WCHAR));
  HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  DWORD returned = 0;
  const bool made =
      folder != INVALID_HANDLE_VALUE &&
      DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, &data, 8 + data.dataLength, nullptr, 0, &returned, nullptr);
  if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
  if (!made) RemoveDirectoryW(link.c_str());
  return made;
}

TEST(folderRemovalWin32, aNameEndingInADotOrASpaceIsThatName) {
  scratchFolder scratch;
  writeWhole(scratch / "x", "kept");  // what the plain form of "x." names
  const std::wstring dotted = extended(scratch / "x.");
  ASSERT_TRUE(CreateDirectoryW(dotted.c_str(), nullptr));
  ASSERT_TRUE(makeFile(dotted + L"\\y. "));
  ASSERT_TRUE(CreateDirectoryW((dotted + L"\\z.").c_str(), nullptr));
  ASSERT_TRUE(makeFile(dotted + L"\\z.\\w"));

  platform::removeTree(scratch / "x.");
  EXPECT_FALSE(present(dotted)) << "the folder and all it held";
  EXPECT_EQ(readWhole(scratch / "x"), "kept");
}

// A junction where the file system makes one; under Wine the Unix symbolic link that stands in
// is left with its folder, because Wine opens it as its target.
TEST(folderRemovalWin32, aLinkInsideTheTreeIsNeverFollowed) {
  scratchFolder outside, data;
  writeWhole(outside / "keep.txt", "kept");
  fs::create_directory(data / "tree");
  fs::create_directory(data / "tree" / "sub");
  writeWhole(data / "tree" / "sub" / "a.txt", "a");
  const fs::path link = data / "tree" / "sub" / "linked";
  const bool junction = makeJunction(link, outside.path);
  if (!junction) {
    ASSERT_TRUE(linkFolder(link, L"../../../" + outside.path.filename().wstring()));
  }

  platform::removeTree(data / "tree");
  EXPECT_EQ(readWhole(outside / "keep.txt"), "kept");
  EXPECT_FALSE(present(data / "tree" / "sub" / "a.txt"));
  EXPECT_EQ(present(data / "tree"), !junction) << (junction ? "a junction goes as itself" : "Wine's link stays");
}

// The real file system, but `change` runs just before `path` is first opened: after its folder
// was listed.
class changedBeforeOpen final : public platform::entryOpener {
public:
  changedBeforeOpen(fs::path path, std::function<void()> change) : path(std::move(path)), change(std::move(change)) {}
  std::optional<platform::entryFacts> look(const fs::path& at) override { return system->look(at); }
  std::unique_ptr<platform::openEntry> open(const fs::path& at) override {
    if (at == path && change) std::exchange(change, nullptr)();
    return system->open(at);
  }

private:
  std::unique_ptr<platform::entryOpener> system = platform::handleEntryOpener();
  fs::path path;
  std::function<void()> change;
};

// Wine's Unix symbolic link stands in for the junction: its open finds the target, a folder
// like the one listed, and only the listed file number tells them apart.
TEST(folderRemovalWin32, aFolderSwappedForALinkAfterTheListingIsNotFollowed) {
  scratchFolder outside, data;
  writeWhole(outside / "keep.txt", "kept");
  fs::create_directories(data / "tree" / "sub");
  writeWhole(data / "tree" / "sub" / "a.txt", "a");
  writeWhole(data / "tree" / "b.txt", "b");
  bool swapped = false;
  changedBeforeOpen system(extended(data / "tree" / "sub"), [&] {
    fs::rename(data / "tree" / "sub", data / "moved");
    swapped = linkFolder(data / "tree" / "sub", L"../../" + outside.path.filename().wstring());
  });

  platform::removeTreeThrough(system, extended(data / "tree"));
  ASSERT_TRUE(swapped);
  EXPECT_EQ(readWhole(outside / "keep.txt"), "kept");
  EXPECT_EQ(readWhole(data / "moved" / "a.txt"), "a");
  EXPECT_FALSE(present(data / "tree" / "b.txt")) << "the rest of the tree goes";
  EXPECT_TRUE(present(data / "tree" / "sub")) << "the link stays";
}

}  // namespace
