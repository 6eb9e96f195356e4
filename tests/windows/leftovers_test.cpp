// The sweep at start over Windows links: a directory link named like an engine folder, and links
// inside a real engine folder. The linked folder and its files must survive.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "models/leftovers.h"
#include "tests/unit/scratch_folder.h"

namespace {
namespace fs = std::filesystem;

bool present(const fs::path& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Makes `link` a directory link to `target`, given relative to the link's folder with "/".
// Wine 8's CreateSymbolicLinkW reports success and makes nothing; there a Unix symbolic link
// made by ln, which Wine lists as a directory reparse point, stands in.
bool linkFolder(const fs::path& link, const std::wstring& target) {
  std::wstring windowsTarget = target;
  for (wchar_t& c : windowsTarget)
    if (c == L'/') c = L'\\';
  CreateSymbolicLinkW(link.c_str(), windowsTarget.c_str(),
                      SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  if (present(link)) return true;
  std::wstring line = L"ln -s " + target + L" " + link.filename().wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const std::wstring folder = link.parent_path().wstring();
  if (!CreateProcessW(L"Z:\\bin\\ln", line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                      &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int i = 0; i < 250 && !present(link); ++i) Sleep(20);  // a Unix child's handle does not signal its end
  const DWORD attributes = GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

TEST(leftoverSweepWin32, neverRemovesThroughALink) {
  scratchFolder outside, data;
  fs::create_directory(outside / "inner");
  writeWhole(outside / "keep.txt", "kept");
  writeWhole(outside / "inner" / "deep.txt", "deep");
  const std::wstring outsideName = outside.path.filename().wstring();
  ASSERT_TRUE(linkFolder(data / "engine-77", L"../" + outsideName));  // named like an engine folder
  fs::create_directory(data / "engine-123");
  writeWhole(data / "engine-123" / "whisper.exe", "engine");
  ASSERT_TRUE(linkFolder(data / "engine-123" / "linked", L"../../" + outsideName));

  models::sweepLeftovers(data.path, {});
  EXPECT_EQ(readWhole(outside / "keep.txt"), "kept");
  EXPECT_EQ(readWhole(outside / "inner" / "deep.txt"), "deep");
  EXPECT_TRUE(present(data / "engine-77")) << "a link is never a leftover";
  EXPECT_FALSE(present(data / "engine-123" / "whisper.exe")) << "the engine folder's own files are swept";
}

}  // namespace
