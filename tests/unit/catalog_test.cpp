/*
 * Checks the model catalog, its download sources and the choice of model at start against fixed
 * expected values. The first two tests read the built-in lists, so they pin entry order as well as
 * content. The other two build a fresh folder of small placeholder files and ask the catalog code
 * what it finds there, so presence is tested without real model data.
 */
#include <gtest/gtest.h>

#include "models/catalog.h"
#include "model_test_folder.h"

using models::catalog;

TEST(Catalog, HoldsTheTwoPublishedFilesWithTheirUrlsAndLabels) {
  const auto& entries = catalog();
  // A wrong count has to end the test here, because the lines below index both entries.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Base");
  EXPECT_EQ(entries[0].url, "https://huggingface.co/ggerganov/whisper.cpp/resolve/main/ggml-base.bin");
  EXPECT_EQ(entries[0].mirror(), "https://hf-mirror.com/ggerganov/whisper.cpp/resolve/main/ggml-base.bin");
  EXPECT_EQ(entries[0].sizeLabel(), "148 MB");
  EXPECT_EQ(entries[1].name, "Large V3 Turbo \xC2\xB7 Q5_0");
  EXPECT_EQ(entries[1].fileName, "ggml-large-v3-turbo-q5_0.bin");
  EXPECT_EQ(entries[1].size, 574'041'195);
  // The label counts decimal megabytes: 574'041'195 / 1'000'000 gives 574, while dividing by 1024
  // twice would give 547.
  EXPECT_EQ(entries[1].sizeLabel(), "574 MB");
  for (const auto& e : entries) EXPECT_EQ(e.digest.size(), 64u);
  EXPECT_NE(entries[0], entries[1]);
}

TEST(Catalog, SourcesPickTheHostAndTheProxyRule) {
  const auto& sources = models::downloadSources();
  ASSERT_EQ(sources.size(), 3u);
  const auto& base = catalog()[0];
  EXPECT_EQ(sources[0].url(base), base.url);
  EXPECT_EQ(sources[1].url(base), base.mirror());
  EXPECT_EQ(sources[2].url(base), base.mirror());
  // The two mirror sources return the same URL, so this flag is what tells them apart.
  EXPECT_FALSE(sources[0].direct || sources[1].direct);
  EXPECT_TRUE(sources[2].direct);
  EXPECT_EQ(sources[2].english, "HF-Mirror (third party, direct)");
}

TEST(Catalog, ChoosesTheCurrentModelAtStart) {
  const std::string large = catalog()[1].fileName;
  struct choice {
    const char* what;
    bool base, largeFile;
    const char* record;  // null: no record file
    std::size_t chosen;
  } cases[] = {
      {"neither installed", false, false, nullptr, 0},
      {"only base", true, false, nullptr, 0},
      {"both, no record", true, true, nullptr, 0},
      {"both, record names large", true, true, "ggml-large-v3-turbo-q5_0.bin", 1},
      {"both, record with a line end", true, true, "ggml-large-v3-turbo-q5_0.bin\n", 0},
      {"both, record names base", true, true, "ggml-base.bin", 0},
      {"only large, no record", false, true, nullptr, 1},
      {"only large, record names base", false, true, "ggml-base.bin", 1},
  };
  // Each row gets its own folder, so no file or record carries over. The record matters only when
  // both models are present, and it must match a file name exactly: with a trailing line end the
  // choice falls back to index 0.
  for (const auto& c : cases) {
    modelTestFolder dir;
    if (c.base) dir.write(catalog()[0].fileName, "b");
    if (c.largeFile) dir.write(large, "l");
    if (c.record) dir.write(models::chosenModelRecord, c.record);
    EXPECT_EQ(models::chooseModelAtStart(dir.path), c.chosen) << c.what;
  }
}

TEST(Catalog, OnlyARegularFileCountsAsInstalled) {
  modelTestFolder dir;
  const auto& base = catalog()[0];
  EXPECT_FALSE(models::installed(dir.path, base));
  std::filesystem::create_directory(dir.path / base.fileName);
  EXPECT_FALSE(models::installed(dir.path, base));
  std::filesystem::create_directory(dir.path / catalog()[1].fileName);
  EXPECT_EQ(models::chooseModelAtStart(dir.path), 0u);  // a folder named like the large model is not it
  // The folder has to go first, since a file of the same name cannot be created beside it.
  std::filesystem::remove(dir.path / base.fileName);
  dir.write(base.fileName, "");
  EXPECT_TRUE(models::installed(dir.path, base));  // size and digest are not looked at
}
