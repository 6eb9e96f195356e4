// AES-256-GCM over OpenSSL's EVP cipher interface. Each call builds its own cipher context, so
// one key serves several threads. Opening runs the cipher twice: once through a scratch block to
// reach the tag check, then, for an authentic input only, in place.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/aes_gcm.h"
#include "platform/aes_gcm_input.h"

namespace platform {

struct aesGcm::state {
  std::array<std::uint8_t, keySize> key{};
  ~state() { OPENSSL_cleanse(key.data(), key.size()); }
};

namespace {

struct cipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~cipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

// The tag check decrypts into this block, piece by piece, and throws each piece away.
constexpr std::size_t scratchSize = 4096;

// OpenSSL takes each length as an int.
constexpr std::size_t largestInput = INT_MAX;

bool begin(EVP_CIPHER_CTX* ctx, bool encrypt, const std::uint8_t* key, std::span<const std::uint8_t> nonce) {
  if (ctx == nullptr) return false;
  const int enc = encrypt ? 1 : 0;
  return EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr, enc) == 1 &&
         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce.size()), nullptr) == 1 &&
         EVP_CipherInit_ex(ctx, nullptr, nullptr, key, nonce.data(), enc) == 1;
}

bool addAssociated(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> associatedData) {
  if (associatedData.empty()) return true;
  int ignored = 0;
  return EVP_CipherUpdate(ctx, nullptr, &ignored, associatedData.data(), static_cast<int>(associatedData.size())) == 1;
}

// Runs the cipher over `in` into `out` (same size; GCM is a stream mode).
bool transform(EVP_CIPHER_CTX* ctx, std::span<const std::uint8_t> in, std::uint8_t* out) {
  int written = 0;
  if (!in.empty() && EVP_CipherUpdate(ctx, out, &written, in.data(), static_cast<int>(in.size())) != 1) return false;
  int tail = 0;
  return EVP_CipherFinal_ex(ctx, out + written, &tail) == 1;
}

// Whether `tag` authenticates `ciphertext`, found without keeping any of its plaintext.
bool tagMatches(const std::uint8_t* key, std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> ciphertext,
                std::array<std::uint8_t, aesGcm::tagSize>& tag, std::span<const std::uint8_t> associatedData) {
  cipherContext c;
  if (!begin(c.ctx, false, key, nonce) || !addAssociated(c.ctx, associatedData) ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, aesGcm::tagSize, tag.data()) != 1)
    return false;
  std::array<std::uint8_t, scratchSize> scratch;
  bool ok = true;
  for (std::size_t at = 0; ok && at < ciphertext.size(); at += scratch.size()) {
    const auto piece = ciphertext.subspan(at, std::min(scratch.size(), ciphertext.size() - at));
    int written = 0;
    ok = EVP_CipherUpdate(c.ctx, scratch.data(), &written, piece.data(), static_cast<int>(piece.size())) == 1;
  }
  int tail = 0;
  ok = ok && EVP_CipherFinal_ex(c.ctx, scratch.data(), &tail) == 1;
  OPENSSL_cleanse(scratch.data(), scratch.size());
  return ok;
}

}  // namespace

aesGcm::aesGcm(std::unique_ptr<state> impl) : impl(std::move(impl)) {}
aesGcm::~aesGcm() = default;

std::unique_ptr<aesGcm> aesGcm::create(std::span<const std::uint8_t> key) {
  if (key.size() != keySize) return nullptr;
  auto impl = std::make_unique<state>();
  std::copy(key.begin(), key.end(), impl->key.begin());
  return std::unique_ptr<aesGcm>(new aesGcm(std::move(impl)));
}

std::vector<std::uint8_t> aesGcm::seal(std::span<const std::uint8_t> nonce12, std::span<const std::uint8_t> plaintext,
                                       std::span<const std::uint8_t> associatedData) const {
  if (!aesGcmSizesFit(nonce12, plaintext, associatedData, largestInput)) return {};
  cipherContext c;
  std::vector<std::uint8_t> sealed(plaintext.size() + tagSize);
  if (!begin(c.ctx, true, impl->key.data(), nonce12) || !addAssociated(c.ctx, associatedData) ||
      !transform(c.ctx, plaintext, sealed.data()) ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, tagSize, sealed.data() + plaintext.size()) != 1)
    return {};
  return sealed;
}

std::optional<std::size_t> aesGcm::openInPlace(std::span<const std::uint8_t> nonce12, std::span<std::uint8_t> sealed,
                                               std::span<const std::uint8_t> associatedData) const {
  std::optional<sealedInput> input = splitSealed(nonce12, sealed, associatedData, largestInput);
  if (!input) return std::nullopt;
  auto& [ciphertext, tag] = *input;
  if (!tagMatches(impl->key.data(), nonce12, ciphertext, tag, associatedData)) return std::nullopt;
  cipherContext c;
  if (!begin(c.ctx, false, impl->key.data(), nonce12) || !addAssociated(c.ctx, associatedData) ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) != 1 ||
      !transform(c.ctx, ciphertext, ciphertext.data())) {
    OPENSSL_cleanse(ciphertext.data(), ciphertext.size());
    return std::nullopt;
  }
  return ciphertext.size();
}

}  // namespace platform
