#pragma once
// The size checks that both cipher bodies make before they touch a call's bytes, and the split of
// a sealed input into its ciphertext and tag. `largest` is the body's own limit on what one
// cipher call takes.
#include <array>
#include <optional>

#include "platform/aes_gcm.h"

namespace platform {

// Whether the nonce is `aesGcm::nonceSize` bytes and neither `text` nor `associatedData` is
// longer than `largest` bytes.
bool aesGcmSizesFit(std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> text,
                    std::span<const std::uint8_t> associatedData, std::size_t largest);

struct sealedInput {
  std::span<std::uint8_t> ciphertext;             // the front of the sealed bytes
  std::array<std::uint8_t, aesGcm::tagSize> tag;  // a copy of their last `tagSize` bytes
};

// Nothing when the sizes do not fit (as above, with `sealed` as the text) or `sealed` holds no
// ciphertext: an empty one never needs opening, and CNG does not check its tag everywhere.
std::optional<sealedInput> splitSealed(std::span<const std::uint8_t> nonce, std::span<std::uint8_t> sealed,
                                       std::span<const std::uint8_t> associatedData, std::size_t largest);

}  // namespace platform
