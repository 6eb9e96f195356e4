// The sweep at start over Windows links: a directory link named like an engine folder, and links
// inside a real engine folder. The linked folder and its files must survive.
#include <gtest/gtest.h>

#include "models/leftovers.h"
#include "tests/unit/scratch_folder.h"
#include "tests/windows/folder_links.h"

namespace {
namespace fs = std::filesystem;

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
