// SHA-256 over OpenSSL's EVP digest interface.
#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>

#include "platform/sha256.h"

namespace platform {

namespace {
// A digest that cannot be set up means libcrypto itself is broken; there is no sound way on.
[[noreturn]] void digestFailed() {
  std::fputs("SHA-256 unavailable\n", stderr);
  std::abort();
}
}  // namespace

struct sha256::state {
  EVP_MD_CTX* context = nullptr;
  bool finished = false;
  ~state() { EVP_MD_CTX_free(context); }
};

sha256::sha256() : impl(std::make_unique<state>()) {
  impl->context = EVP_MD_CTX_new();
  if (impl->context == nullptr || EVP_DigestInit_ex(impl->context, EVP_sha256(), nullptr) != 1) digestFailed();
}

sha256::~sha256() = default;

void sha256::update(const void* data, std::size_t size) {
  if (impl->finished || size == 0) return;
  if (EVP_DigestUpdate(impl->context, data, size) != 1) digestFailed();
}

std::array<std::uint8_t, 32> sha256::finish() {
  std::array<std::uint8_t, 32> digest{};
  if (impl->finished) return digest;
  impl->finished = true;
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(impl->context, digest.data(), &length) != 1 || length != digest.size()) digestFailed();
  return digest;
}

}  // namespace platform
