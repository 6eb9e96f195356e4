// The parts of AES-GCM that are the same over either cipher body.
#include <algorithm>

#include "platform/aes_gcm.h"
#include "platform/aes_gcm_input.h"

bool aesGcmSizesFit(std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> text,
                    std::span<const std::uint8_t> associatedData, std::size_t largest) {
  return nonce.size() == aesGcm::nonceSize && text.size() <= largest && associatedData.size() <= largest;
}

std::optional<sealedInput> splitSealed(std::span<const std::uint8_t> nonce, std::span<std::uint8_t> sealed,
                                       std::span<const std::uint8_t> associatedData, std::size_t largest) {
  if (sealed.size() < aesGcm::tagSize || !aesGcmSizesFit(nonce, sealed, associatedData, largest)) return std::nullopt;
  sealedInput input{sealed.first(sealed.size() - aesGcm::tagSize), {}};
  std::copy(sealed.end() - aesGcm::tagSize, sealed.end(), input.tag.begin());
  return input;
}

std::optional<std::vector<std::uint8_t>> aesGcm::open(std::span<const std::uint8_t> nonce12,
                                                      std::span<const std::uint8_t> sealed,
                                                      std::span<const std::uint8_t> associatedData) const {
  std::vector<std::uint8_t> bytes(sealed.begin(), sealed.end());
  const std::optional<std::size_t> length = openInPlace(nonce12, bytes, associatedData);
  if (!length) return std::nullopt;
  bytes.resize(*length);
  return bytes;
}
