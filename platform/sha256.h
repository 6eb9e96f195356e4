#pragma once
// Streaming SHA-256 (FIPS 180-4). OpenSSL on the host, CNG on Windows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class sha256 {
public:
  sha256();
  ~sha256();
  sha256(const sha256&) = delete;
  sha256& operator=(const sha256&) = delete;

  void update(const void* data, std::size_t size);
  std::array<std::uint8_t, 32> finish();                               // once; the object is spent afterwards
  static std::string hex(const std::array<std::uint8_t, 32>& digest);  // 64 lowercase characters

private:
  struct state;
  std::unique_ptr<state> impl;
};

}  // namespace platform
