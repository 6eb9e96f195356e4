// SHA-256 through a CNG hash object.
#include <cstdio>
#include <cstdlib>

#include "platform/sha256.h"
#include "platform/win32/cng_win32.h"

namespace platform {

namespace {
// A digest that cannot be set up means CNG itself is broken; there is no sound way on.
[[noreturn]] void digestFailed() {
  std::fputs("SHA-256 unavailable\n", stderr);
  std::abort();
}
// BCryptHashData takes its length as a ULONG, so `update` feeds larger input in pieces: 2.5 GiB
// goes in as 1, 1 and 0.5 GiB, with the same digest as one pass.
constexpr ULONG maxChunk = 1u << 30;
}  // namespace

struct sha256::state {
  BCRYPT_HASH_HANDLE hash = nullptr;
  // Set by the first `finish`; from then on `update` ignores its input and `finish` returns 32
  // zero bytes.
  bool finished = false;
  ~state() {
    if (hash != nullptr) BCryptDestroyHash(hash);
  }
};

sha256::sha256() : impl(std::make_unique<state>()) {
  const BCRYPT_ALG_HANDLE provider = sha256Provider();
  // With no buffer passed, CNG allocates the hash object itself. Without the reusable flag the
  // object cannot hash again once finished, hence `finished`.
  if (provider == nullptr || !BCRYPT_SUCCESS(BCryptCreateHash(provider, &impl->hash, nullptr, 0, nullptr, 0, 0)))
    digestFailed();
}

sha256::~sha256() = default;

void sha256::update(const void* data, std::size_t size) {
  if (impl->finished) return;
  auto* at = static_cast<PUCHAR>(const_cast<void*>(data));
  while (size > 0) {
    const ULONG chunk = static_cast<ULONG>(size > maxChunk ? maxChunk : size);
    if (!BCRYPT_SUCCESS(BCryptHashData(impl->hash, at, chunk, 0))) digestFailed();
    at += chunk;
    size -= chunk;
  }
}

std::array<std::uint8_t, 32> sha256::finish() {
  std::array<std::uint8_t, 32> digest{};
  if (impl->finished) return digest;
  impl->finished = true;
  if (!BCRYPT_SUCCESS(BCryptFinishHash(impl->hash, digest.data(), static_cast<ULONG>(digest.size()), 0)))
    digestFailed();
  return digest;
}

}  // namespace platform
