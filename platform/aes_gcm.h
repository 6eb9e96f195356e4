#pragma once
// AES-256-GCM with 12-byte nonces and 16-byte tags. OpenSSL on the host, CNG on Windows.
// An instance holds one expanded key and is immutable after `create`; `seal` and `open` may be
// called from several threads at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace platform {

class aesGcm {
public:
  static constexpr std::size_t keySize = 32;
  static constexpr std::size_t nonceSize = 12;
  static constexpr std::size_t tagSize = 16;

  // Null unless the key is exactly `keySize` bytes and the cipher is usable.
  static std::unique_ptr<aesGcm> create(std::span<const std::uint8_t> key);

  // The ciphertext followed by the tag. A nonce that is not `nonceSize` bytes yields nothing.
  std::vector<std::uint8_t> seal(std::span<const std::uint8_t> nonce12, std::span<const std::uint8_t> plaintext,
                                 std::span<const std::uint8_t> associatedData) const;
  // Nothing when authentication fails, the nonce has the wrong size or the input holds no
  // ciphertext (it is no longer than a tag), whatever its tag.
  std::optional<std::vector<std::uint8_t>> open(std::span<const std::uint8_t> nonce12,
                                                std::span<const std::uint8_t> sealed,
                                                std::span<const std::uint8_t> associatedData) const;
  // Opens `sealed` (ciphertext, then tag) in its own bytes, so that opening costs no second
  // buffer. The plaintext's length (it then fills the front of `sealed`), or nothing for the
  // same refusals as `open`; a refused input never leaves plaintext behind: the OpenSSL body
  // checks the tag before it decrypts and leaves `sealed` as it was, the CNG body decrypts and
  // checks in one call and then wipes `sealed`.
  std::optional<std::size_t> openInPlace(std::span<const std::uint8_t> nonce12, std::span<std::uint8_t> sealed,
                                         std::span<const std::uint8_t> associatedData) const;

  ~aesGcm();
  aesGcm(const aesGcm&) = delete;
  aesGcm& operator=(const aesGcm&) = delete;

private:
  struct state;  // the body's key material
  explicit aesGcm(std::unique_ptr<state> impl);
  std::unique_ptr<state> impl;
};

}  // namespace platform
