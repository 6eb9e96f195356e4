// The size checks and the split of a sealed input that both cipher bodies share.
#include "platform/aes_gcm_input.h"

#include <algorithm>

namespace platform {

bool aesGcmSizesFit(std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> text,
                    std::span<const std::uint8_t> associatedData, std::size_t largest) {
  // Both limits are inclusive, and splitSealed passes the whole sealed input as the text, tag
  // included.
  return nonce.size() == aesGcm::nonceSize && text.size() <= largest && associatedData.size() <= largest;
}

std::optional<sealedInput> splitSealed(std::span<const std::uint8_t> nonce, std::span<std::uint8_t> sealed,
                                       std::span<const std::uint8_t> associatedData, std::size_t largest) {
  // The length test must hold before the subtraction below, which is unsigned and would wrap for
  // fewer than 16 bytes. The shortest input that passes is 17 bytes.
  if (sealed.size() <= aesGcm::tagSize || !aesGcmSizesFit(nonce, sealed, associatedData, largest)) return std::nullopt;
  sealedInput input{sealed.first(sealed.size() - aesGcm::tagSize), {}};
  std::copy(sealed.end() - aesGcm::tagSize, sealed.end(), input.tag.begin());
  return input;
}

}  // namespace platform
