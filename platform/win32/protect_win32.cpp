// DPAPI in the current user's scope: no description, no extra entropy, never a prompt.
#include <windows.h>
#include <dpapi.h>

#include <climits>

#include "platform/protect.h"

namespace platform {

namespace {

// Owns the output buffer DPAPI allocates, which its caller must release with LocalFree; the
// destructor does so on whichever path `protect` leaves by.
struct localBlob {
  DATA_BLOB blob{0, nullptr};
  ~localBlob() {
    if (blob.pbData != nullptr) {
      // After an unprotect the buffer holds plaintext, so it is wiped before the heap gets it
      // back.
      SecureZeroMemory(blob.pbData, blob.cbData);
      LocalFree(blob.pbData);
    }
  }
};

}  // namespace

error protect(std::string_view data, protectDirection direction, std::string& out) {
  // DATA_BLOB counts bytes in a DWORD: without this check a size of 4294967301 would be cast to 5.
  if (data.size() > static_cast<std::size_t>(ULONG_MAX)) return error::of("data too large to protect");
  DATA_BLOB in{static_cast<DWORD>(data.size()), reinterpret_cast<BYTE*>(const_cast<char*>(data.data()))};
  localBlob result;
  const BOOL ok =
      direction == protectDirection::protect
          ? CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &result.blob)
          : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &result.blob);
  if (!ok) {
    // Read before the strings are built, since later calls may overwrite the thread's last error.
    const DWORD code = GetLastError();
    const char* what = direction == protectDirection::protect ? "cannot protect data" : "cannot unprotect data";
    return error::of(std::string(what) + ": error " + std::to_string(code));
  }
  out.assign(reinterpret_cast<const char*>(result.blob.pbData), result.blob.cbData);
  return error::ok();
}

}  // namespace platform
