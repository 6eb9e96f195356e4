// AES-256-GCM over OpenSSL's EVP cipher interface. Each call builds its own cipher context, so
// one key serves several threads.
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <climits>

#include "platform/aes_gcm.h"

struct aesGcm::state {
  std::array<std::uint8_t, keySize> key{};
  ~state() { OPENSSL_cleanse(key.data(), key.size()); }
};

namespace {

struct cipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~cipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

bool fitsInt(std::size_t size) { return size <= static_cast<std::size_t>(INT_MAX); }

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
  if (nonce12.size() != nonceSize || !fitsInt(plaintext.size()) || !fitsInt(associatedData.size())) return {};
  cipherContext c;
  std::vector<std::uint8_t> sealed(plaintext.size() + tagSize);
  if (!begin(c.ctx, true, impl->key.data(), nonce12) || !addAssociated(c.ctx, associatedData) ||
      !transform(c.ctx, plaintext, sealed.data()) ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, tagSize, sealed.data() + plaintext.size()) != 1)
    return {};
  return sealed;
}

std::optional<std::vector<std::uint8_t>> aesGcm::open(std::span<const std::uint8_t> nonce12,
                                                      std::span<const std::uint8_t> sealed,
                                                      std::span<const std::uint8_t> associatedData) const {
  if (nonce12.size() != nonceSize || sealed.size() < tagSize || !fitsInt(sealed.size()) ||
      !fitsInt(associatedData.size()))
    return std::nullopt;
  const auto ciphertext = sealed.first(sealed.size() - tagSize);
  std::array<std::uint8_t, tagSize> tag{};
  std::copy(sealed.end() - tagSize, sealed.end(), tag.begin());
  cipherContext c;
  std::vector<std::uint8_t> plaintext(ciphertext.size());
  if (!begin(c.ctx, false, impl->key.data(), nonce12) || !addAssociated(c.ctx, associatedData) ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) != 1 ||
      !transform(c.ctx, ciphertext, plaintext.data())) {
    OPENSSL_cleanse(plaintext.data(), plaintext.size());
    return std::nullopt;
  }
  return plaintext;
}
