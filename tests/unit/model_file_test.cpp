/*
 * Checks how a catalog entry verifies a file and copies a local one, using real files in a test
 * folder. `smallModel` makes data and an entry whose size and digest fit it; the tests then vary
 * the file and look at the returned error, which is empty on success and marks path failures
 * through `pathError`.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "models/catalog.h"
#include "model_test_folder.h"
#include "platform/sha256.h"

namespace {
std::string digestOf(const std::string& data) {
  platform::sha256 h;
  h.update(data.data(), data.size());
  return platform::sha256::hex(h.finish());
}

// Reads the raw bytes without newline translation. A file that cannot be opened gives an empty
// string.
std::string contents(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A model of a few megabytes, so that reads cross the hashing buffer more than once.
struct smallModel {
  std::string data;
  models::modelSource entry;
  smallModel() {
    // The product wraps as unsigned and its top byte is kept: 0 gives 0x00, 1 gives 0x9E and 2
    // gives 0x3C. The data varies but is the same in each run.
    for (int i = 0; i < 3'000'001; ++i) data.push_back(char((i * 2654435761u) >> 24));
    // Digest and size are taken from `data`, so it has to be filled first.
    entry = {"Test", "ggml-test.bin", "https://127.0.0.1/ggml-test.bin", digestOf(data),
             static_cast<std::int64_t>(data.size())};
  }
};
}  // namespace

TEST(ModelFile, VerifyAcceptsOnlyTheExactSizeAndDigest) {
  modelTestFolder dir;
  smallModel m;
  EXPECT_FALSE(m.entry.verify(dir.write("exact", m.data)));
  // The longer, shorter and empty files already differ in size. Flipping one bit of byte 17 keeps
  // the size, so only the digest can reveal it.
  struct {
    const char* what;
    std::string content;
  } bad[] = {
      {"one extra byte after the right bytes", m.data + "x"},
      {"truncated", m.data.substr(0, m.data.size() - 1)},
      {"one byte changed", std::string(m.data).replace(17, 1, 1, char(m.data[17] ^ 1))},
      {"empty", ""},
  };
  for (const auto& c : bad)
    EXPECT_EQ(m.entry.verify(dir.write("bad", c.content)).text, "invalid model checksum") << c.what;
}

TEST(ModelFile, VerifyReturnsAnOpenFailureAsAPathError) {
  modelTestFolder dir;
  smallModel m;
  auto e = m.entry.verify(dir.path / "missing");
  EXPECT_TRUE(e);
  EXPECT_TRUE(e.pathError);
}

TEST(ModelFile, CopyLocalCopiesAtMostOneByteMoreThanTheSize) {
  modelTestFolder dir;
  smallModel m;
  auto source = dir.write("source", m.data + "tail that is never copied");
  auto destination = dir.write("partial", "old content that is truncated away, longer than nothing");
  EXPECT_FALSE(m.entry.copyLocal(source, destination));
  // Of the tail only its first letter arrives, 3,000,002 bytes in all. That one extra byte is
  // enough for `verify` to reject the file as too long.
  EXPECT_EQ(contents(destination), m.data + "t");
  EXPECT_EQ(m.entry.verify(destination).text, "invalid model checksum");
  auto fresh = dir.path / "fresh";
  EXPECT_FALSE(m.entry.copyLocal(dir.write("source", m.data), fresh));
  EXPECT_FALSE(m.entry.verify(fresh));
  // A newly created destination is readable and writable by its owner and by nobody else.
  EXPECT_EQ(std::filesystem::status(fresh).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(ModelFile, CopyLocalRefusesWhatIsNotARegularFile) {
  modelTestFolder dir;
  smallModel m;
  std::filesystem::create_directory(dir.path / "folder");
  auto destination = dir.path / "partial";
  EXPECT_EQ(m.entry.copyLocal(dir.path / "folder", destination).text, "unexpected model file");
  // The source is refused before the destination is created, so no empty partial file is left.
  EXPECT_FALSE(std::filesystem::exists(destination));
  auto missing = m.entry.copyLocal(dir.path / "missing", destination);
  EXPECT_TRUE(missing.pathError);
  // The source is good here, so the path error must come from the destination.
  auto unwritable = m.entry.copyLocal(dir.write("source", m.data), dir.path / "no-such-folder" / "partial");
  EXPECT_TRUE(unwritable.pathError);
}
