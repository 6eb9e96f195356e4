#pragma once
// The model catalog: the two published Whisper model files and where they are downloaded from.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"

namespace models {

// One catalog entry. `size` is in bytes, `digest` is the SHA-256 as 64 lowercase hex characters,
// `url` is the download URL on the default host. Entries are copied by value and never change.
struct modelSource {
  std::string name;
  std::string fileName;
  std::string url;
  std::string digest;
  std::int64_t size = 0;

  bool operator==(const modelSource&) const = default;

  // The URL of the same file on the mirror host.
  std::string mirror() const;
  // `size` in decimal megabytes, rounded to nearest: 148.
  std::int64_t megabytes() const { return (size + 500'000) / 1'000'000; }
  // The same with its unit: "148 MB".
  std::string sizeLabel() const;

  // Success only for a file of exactly `size` bytes whose SHA-256 equals `digest`.
  platform::error verify(const std::filesystem::path& file) const;
  // Copies at most `size` + 1 bytes of a regular file into `destination`.
  platform::error copyLocal(const std::filesystem::path& source, const std::filesystem::path& destination) const;
};

// The product's catalog; a test build substitutes its own entries.
const std::vector<modelSource>& catalog();

// Where one download fetches from; picked in the model menu for a single download.
struct downloadSource {
  std::string chinese;  // menu label, Simplified Chinese
  std::string english;  // menu label, English (and every other language for the default host)
  bool useMirror = false;
  bool direct = false;  // no proxy of any kind; offered only while a Windows proxy is in force

  std::string url(const modelSource& entry) const { return useMirror ? entry.mirror() : entry.url; }
};

// The three sources in menu order: default host, mirror, mirror without proxy.
const std::vector<downloadSource>& downloadSources();

// The record of the model that last became ready, in the data folder.
inline constexpr const char* chosenModelRecord = "whisper-model.txt";

// True when a regular file named `entry.fileName` exists directly in `dir`.
bool installed(const std::filesystem::path& dir, const modelSource& entry);

// The index into `entries` (two entries, the product's catalog order) of the model that is
// current at start: the larger one when it is the only one present or the record names it.
std::size_t chooseModelAtStart(const std::filesystem::path& dir, const std::vector<modelSource>& entries = catalog());

}  // namespace models
