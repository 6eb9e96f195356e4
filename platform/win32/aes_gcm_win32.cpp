// AES-256-GCM through CNG. The key handle is not documented as safe for concurrent use, so
// calls on one instance are serialised. Opening decrypts in place and checks the tag in the same
// call; a refused input is wiped at once. (A first pass that only checks the tag would need
// chained calls, which Wine's CNG gets wrong: it accepts altered input.)
#include <algorithm>
#include <array>
#include <climits>
#include <mutex>

#include "platform/aes_gcm.h"
#include "platform/aes_gcm_input.h"
#include "platform/win32/cng_win32.h"

namespace platform {

struct aesGcm::state {
  BCRYPT_KEY_HANDLE key = nullptr;
  std::mutex lock;  // guards every use of `key`
  ~state() {
    if (key != nullptr) BCryptDestroyKey(key);
  }
};

namespace {

// CNG takes each length as a ULONG, and a sealed output holds the tag besides the text.
constexpr std::size_t largestInput = static_cast<std::size_t>(ULONG_MAX) - aesGcm::tagSize;

PUCHAR mutableBytes(std::span<const std::uint8_t> bytes) {
  return bytes.empty() ? nullptr : const_cast<PUCHAR>(bytes.data());
}

BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO modeInfo(std::span<const std::uint8_t> nonce,
                                               std::span<const std::uint8_t> associatedData, std::uint8_t* tag) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = mutableBytes(nonce);
  info.cbNonce = static_cast<ULONG>(nonce.size());
  info.pbAuthData = mutableBytes(associatedData);
  info.cbAuthData = static_cast<ULONG>(associatedData.size());
  info.pbTag = tag;
  info.cbTag = aesGcm::tagSize;
  return info;
}

}  // namespace

aesGcm::aesGcm(std::unique_ptr<state> impl) : impl(std::move(impl)) {}
aesGcm::~aesGcm() = default;

std::unique_ptr<aesGcm> aesGcm::create(std::span<const std::uint8_t> key) {
  const BCRYPT_ALG_HANDLE provider = aesGcmProvider();
  if (key.size() != keySize || provider == nullptr) return nullptr;
  auto impl = std::make_unique<state>();
  if (!BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(provider, &impl->key, nullptr, 0, const_cast<PUCHAR>(key.data()),
                                                 static_cast<ULONG>(key.size()), 0)))
    return nullptr;
  return std::unique_ptr<aesGcm>(new aesGcm(std::move(impl)));
}

std::vector<std::uint8_t> aesGcm::seal(std::span<const std::uint8_t> nonce12, std::span<const std::uint8_t> plaintext,
                                       std::span<const std::uint8_t> associatedData) const {
  if (!aesGcmSizesFit(nonce12, plaintext, associatedData, largestInput)) return {};
  std::vector<std::uint8_t> sealed(plaintext.size() + tagSize);
  auto info = modeInfo(nonce12, associatedData, sealed.data() + plaintext.size());
  ULONG written = 0;
  std::lock_guard hold(impl->lock);
  const NTSTATUS status =
      BCryptEncrypt(impl->key, mutableBytes(plaintext), static_cast<ULONG>(plaintext.size()), &info, nullptr, 0,
                    plaintext.empty() ? nullptr : sealed.data(), static_cast<ULONG>(plaintext.size()), &written, 0);
  if (!BCRYPT_SUCCESS(status) || written != plaintext.size()) return {};
  return sealed;
}

std::optional<std::size_t> aesGcm::openInPlace(std::span<const std::uint8_t> nonce12, std::span<std::uint8_t> sealed,
                                               std::span<const std::uint8_t> associatedData) const {
  std::optional<sealedInput> input = splitSealed(nonce12, sealed, associatedData, largestInput);
  if (!input) return std::nullopt;
  auto& [ciphertext, tag] = *input;
  std::lock_guard hold(impl->lock);
  auto info = modeInfo(nonce12, associatedData, tag.data());
  ULONG written = 0;
  const NTSTATUS status =
      BCryptDecrypt(impl->key, mutableBytes(ciphertext), static_cast<ULONG>(ciphertext.size()), &info, nullptr, 0,
                    ciphertext.data(), static_cast<ULONG>(ciphertext.size()), &written, 0);
  if (!BCRYPT_SUCCESS(status) || written != ciphertext.size()) {
    SecureZeroMemory(ciphertext.data(), ciphertext.size());
    return std::nullopt;
  }
  return ciphertext.size();
}

}  // namespace platform
