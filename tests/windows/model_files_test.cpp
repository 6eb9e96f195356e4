/*
 * Runs the file layer and a model entry against real files on Windows. One test has several
 * threads write separate ranges through a single open handle, the other takes an entry through
 * copyLocal and verify with matching, overlong, missing and wrong-kind inputs. Both work in a
 * scratch folder that goes away with the test, and read results back through a plain stream
 * instead of the code under test.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>
#include <vector>

#include "models/catalog.h"
#include "platform/file_access.h"
#include "platform/sha256.h"

namespace {
namespace fs = std::filesystem;

struct tempFolder {
  fs::path path;
  tempFolder() {
    std::random_device seed;
    path = fs::temp_directory_path() / ("tallowick-model-files-" + std::to_string(seed()));
    fs::create_directories(path);
  }
  ~tempFolder() {
    // The error_code overload keeps a failed removal, such as of a file still open, from throwing
    // out of the destructor.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

std::string contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

TEST(ModelFilesWin32, ThreadsWriteDisjointOffsetsOfOneHandle) {
  tempFolder dir;
  platform::error failure;
  auto file = platform::createForWriting(dir.path / "partial", failure);
  ASSERT_TRUE(file) << failure.text;
  constexpr int pieces = 6;
  constexpr std::size_t piece = 300'000;
  std::vector<std::thread> writers;
  std::vector<platform::error> results(pieces);
  for (int i = pieces - 1; i >= 0; --i)  // the last piece first, so the file grows out of order
    writers.emplace_back([&, i] {
      std::string data(piece, char('a' + i));
      // Piece i starts at i * 300000, so piece 5 covers bytes 1500000 to 1799999. Each thread
      // touches only its own slot of results, which needs no lock as the slots are read after the
      // joins.
      results[i] = file->writeAt(std::int64_t(i) * piece, data.data(), data.size());
    });
  for (auto& w : writers) w.join();
  for (const auto& r : results) EXPECT_FALSE(r) << r.text;
  EXPECT_FALSE(file->close());
  std::string expected;
  for (int i = 0; i < pieces; ++i) expected += std::string(piece, char('a' + i));
  EXPECT_EQ(contents(dir.path / "partial"), expected);
}

TEST(ModelFilesWin32, VerifyAndImportCopyOnWindowsFiles) {
  tempFolder dir;
  std::string data(1'500'000, 'm');
  platform::sha256 h;
  h.update(data.data(), data.size());
  models::modelSource entry{"Test", "ggml-test.bin", "", platform::sha256::hex(h.finish()), std::int64_t(data.size())};
  // The stream is a temporary, so the file is flushed and closed before the copy below reads it.
  // The extra byte makes the file differ from the entry's size and checksum, which copyLocal lets
  // pass and verify refuses.
  std::ofstream(dir.path / "model", std::ios::binary) << data << "x";
  EXPECT_FALSE(entry.copyLocal(dir.path / "model", dir.path / "copy"));
  EXPECT_EQ(contents(dir.path / "copy"), data + "x");
  EXPECT_EQ(entry.verify(dir.path / "copy").text, "invalid model checksum");
  // Cutting the copy back to 1500000 bytes leaves exactly the hashed data, so the same entry now
  // accepts it.
  fs::resize_file(dir.path / "copy", data.size());
  EXPECT_FALSE(entry.verify(dir.path / "copy"));
  fs::create_directory(dir.path / "folder");
  EXPECT_EQ(entry.copyLocal(dir.path / "folder", dir.path / "copy2").text, "unexpected model file");
  EXPECT_TRUE(entry.verify(dir.path / "missing").pathError);
  EXPECT_TRUE(entry.copyLocal(dir.path / "model", dir.path / "no-folder" / "copy").pathError);
}
