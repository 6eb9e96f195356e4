// The sweep at start removes only what the receiver made: never through a link, and never
// stopped by a name that is not text.
#include <gtest/gtest.h>

#include <filesystem>

#include "models/leftovers.h"
#include "platform/utf16.h"
#include "scratch_folder.h"

namespace {
namespace fs = std::filesystem;

TEST(leftoverSweep, neverRemovesThroughALink) {
  scratchFolder outside, data;
  fs::create_directory(outside / "inner");
  writeWhole(outside / "inner" / "deep.txt", "deep");
  fs::create_directory_symlink(outside.path, data / "engine-77");  // named like an engine folder
  fs::create_directory(data / "engine-123");
  writeWhole(data / "engine-123" / "whisper.exe", "engine");
  fs::create_directory_symlink(outside.path, data / "engine-123" / "linked");
  fs::create_symlink(outside / "inner" / "deep.txt", data / "engine-123" / "linked.txt");
  models::sweepLeftovers(data.path, {});
  EXPECT_EQ(readWhole(outside / "inner" / "deep.txt"), "deep");
  EXPECT_TRUE(fs::is_symlink(data / "engine-77")) << "a link is never a leftover";
  EXPECT_FALSE(fs::exists(fs::symlink_status(data / "engine-123"))) << "the links inside went as themselves";
}

// Windows lists a name with an unpaired surrogate (legal on NTFS) without a UTF-8 form.
TEST(leftoverSweep, skipsANameThatIsNotTextAndGoesOn) {
  EXPECT_EQ(platform::utf16ToUtf8Exactly(u"engine-12"), "engine-12");
  EXPECT_EQ(platform::utf16ToUtf8Exactly(u"\U0001F600"), "\xF0\x9F\x98\x80");
  for (const std::u16string& odd :
       {std::u16string{u'a', 0xD800}, std::u16string{0xDC00, u'1'}, std::u16string{0xD800, u'1'}})
    EXPECT_FALSE(platform::utf16ToUtf8Exactly(odd));

  const models::modelSource tiny{"Tiny", "ggml-tiny.bin", "", "", 1};
  const std::vector<platform::folderEntry> listing{
      {"data/odd-folder", std::nullopt, platform::entryType::folder},
      {"data/odd-file", std::nullopt, platform::entryType::file},
      {"data/engine-5", "engine-5", platform::entryType::folder},
      {"data/engine-6", "engine-6", platform::entryType::link},
      {"data/engine-7", "engine-7", platform::entryType::file},
      {"data/ggml-tiny.bin-3.part", "ggml-tiny.bin-3.part", platform::entryType::file},
      {"data/ggml-tiny.bin-4.part", "ggml-tiny.bin-4.part", platform::entryType::link},
  };
  EXPECT_EQ(models::leftoversAmong(listing, {tiny}),
            (std::vector<fs::path>{"data/engine-5", "data/ggml-tiny.bin-3.part"}));
}

}  // namespace
