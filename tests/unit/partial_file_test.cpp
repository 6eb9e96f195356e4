/*
 * Checks that a partial download gets a newly created file of its own, named from the model's file
 * name, a random part and ".part". The random parts are scripted, so a test decides which names
 * collide. The path is handed back only on success.
 */
#include <gtest/gtest.h>

#include <deque>

#include "models/partial_file.h"
#include "scratch_folder.h"

namespace {
namespace fs = std::filesystem;

// Hands out the given random parts in order, then "9".
std::function<std::string()> numbers(std::deque<std::string> parts) {
  // The lambda is mutable because it takes parts from its own copy of the queue.
  return [parts]() mutable {
    if (parts.empty()) return std::string("9");
    auto next = parts.front();
    parts.pop_front();
    return next;
  };
}
}  // namespace

TEST(PartialFile, ATakenNameIsNeverOpenedAndTheNextNumberIsTried) {
  scratchFolder dir;
  writeWhole(dir / "ggml-base.bin-1.part", "theirs");
  // A dangling link looks absent to a check and would be followed by a plain create.
  fs::create_symlink(dir / "elsewhere", dir / "ggml-base.bin-2.part");
  fs::path partial;
  // Names 1 and 2 are taken by a file and a link, so the third attempt succeeds.
  ASSERT_FALSE(models::createPartialFile(dir.path, "ggml-base.bin", partial, numbers({"1", "2", "3"})));
  EXPECT_EQ(partial, dir / "ggml-base.bin-3.part");
  EXPECT_EQ(fs::file_size(partial), 0u);
  EXPECT_EQ(readWhole(dir / "ggml-base.bin-1.part"), "theirs");
  EXPECT_FALSE(fs::exists(dir / "elsewhere"));
}

TEST(PartialFile, NoFreeNameOrNoFolderIsADiskError) {
  scratchFolder dir;
  writeWhole(dir / "ggml-base.bin-9.part", "");
  fs::path partial;
  // With no scripted parts each attempt gives the taken name 9, so the search has to give up
  // instead of looping forever.
  auto e = models::createPartialFile(dir.path, "ggml-base.bin", partial, numbers({}));
  EXPECT_TRUE(e.pathError) << e.text;
  EXPECT_TRUE(partial.empty());
  // The default random source is used here; no name can help when the folder is missing.
  e = models::createPartialFile(dir / "missing", "ggml-base.bin", partial);
  EXPECT_TRUE(e.pathError) << e.text;
  EXPECT_TRUE(partial.empty());
}
