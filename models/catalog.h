#pragma once
// The model catalog: the two published Whisper model files and where they are downloaded from.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"

// One catalog entry. `size` is in bytes, `digest` is the SHA-256 as 64 lowercase hex characters,
// `url` is the download URL on the default host.
struct modelSource {
  std::string name;
  std::string fileName;
  std::string url;
  std::string digest;
  std::int64_t size = 0;

  bool operator==(const modelSource&) const = default;

  // Success only for a file of exactly `size` bytes whose SHA-256 equals `digest`.
  error verify(const std::filesystem::path& file) const;
  // Copies at most `size` + 1 bytes of a regular file into `destination`.
  error copyLocal(const std::filesystem::path& source, const std::filesystem::path& destination) const;
};

// The product's catalog; a test build substitutes its own entries.
const std::vector<modelSource>& catalog();
