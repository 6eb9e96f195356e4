// The part of AES-GCM that is the same over either cipher body.
#include "platform/aes_gcm.h"

namespace platform {

std::optional<std::vector<std::uint8_t>> aesGcm::open(std::span<const std::uint8_t> nonce12,
                                                      std::span<const std::uint8_t> sealed,
                                                      std::span<const std::uint8_t> associatedData) const {
  std::vector<std::uint8_t> bytes(sealed.begin(), sealed.end());
  const std::optional<std::size_t> length = openInPlace(nonce12, bytes, associatedData);
  if (!length) return std::nullopt;
  bytes.resize(*length);
  return bytes;
}

}  // namespace platform
