#pragma once
// Shared by the CNG bodies: algorithm providers opened once per process and kept for its life.
#include <windows.h>
#include <bcrypt.h>

namespace platform {

// The provider for `algorithm` (a BCRYPT_*_ALGORITHM name), or null when CNG refuses it.
// Opening is thread-safe; providers are never closed.
BCRYPT_ALG_HANDLE sha256Provider();
BCRYPT_ALG_HANDLE aesGcmProvider();

}  // namespace platform
