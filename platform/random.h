#pragma once
// The operating system's cryptographically secure random source. A failure of the source ends
// the process: it is the receiver's only fatal condition.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

void secureRandom(std::uint8_t* out, std::size_t count);
std::vector<std::uint8_t> randomBytes(std::size_t count);

}  // namespace platform
