// CNG algorithm providers, opened on first use. Opening a provider is costly and a handle may be
// shared by every thread, so each is opened once.
#include "platform/win32/cng_win32.h"

namespace platform {

namespace {

BCRYPT_ALG_HANDLE openProvider(const wchar_t* algorithm) {
  BCRYPT_ALG_HANDLE handle = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0))) return nullptr;
  return handle;
}

BCRYPT_ALG_HANDLE openAesGcm() {
  BCRYPT_ALG_HANDLE handle = openProvider(BCRYPT_AES_ALGORITHM);
  if (handle == nullptr) return nullptr;
  auto* mode = const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM);
  const ULONG modeBytes = static_cast<ULONG>((wcslen(mode) + 1) * sizeof(wchar_t));
  if (!BCRYPT_SUCCESS(BCryptSetProperty(handle, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(mode), modeBytes, 0))) {
    BCryptCloseAlgorithmProvider(handle, 0);
    return nullptr;
  }
  return handle;
}

}  // namespace

BCRYPT_ALG_HANDLE sha256Provider() {
  static const BCRYPT_ALG_HANDLE handle = openProvider(BCRYPT_SHA256_ALGORITHM);
  return handle;
}

BCRYPT_ALG_HANDLE aesGcmProvider() {
  static const BCRYPT_ALG_HANDLE handle = openAesGcm();
  return handle;
}

}  // namespace platform
