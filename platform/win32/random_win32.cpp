// The system's preferred random generator through CNG.
#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <cstdlib>

#include "platform/random.h"

namespace platform {

// Fills buffers with random bytes from CNG, whose call takes a 32-bit length, so large requests go
// in chunks. A failure ends the process, so no caller carries on with a partly filled buffer.
void secureRandom(std::uint8_t* out, std::size_t count) {
  constexpr std::size_t maxChunk = 1u << 20;
  while (count > 0) {
    // With 2.5 MiB asked for, the chunks are 1, 1 and 0.5 MiB.
    const ULONG chunk = static_cast<ULONG>(count > maxChunk ? maxChunk : count);
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, out, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
      std::fputs("secure random source failed\n", stderr);
      std::abort();
    }
    out += chunk;
    count -= chunk;
  }
}

std::vector<std::uint8_t> randomBytes(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  if (count > 0) secureRandom(bytes.data(), count);
  return bytes;
}

}  // namespace platform
