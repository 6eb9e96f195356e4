#pragma once
// Protection of a secret at rest for the current user. On Windows this is DPAPI
// (CryptProtectData / CryptUnprotectData, user scope, no prompt). The host body is a stand-in
// for tests only: it is reversible within one process and offers no protection at all.
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

enum class protectDirection { protect, unprotect };

// `protect` turns `data` into an opaque blob; `unprotect` turns a blob back into the data and
// fails on anything that is not such a blob. `out` is only written on success.
error protect(std::string_view data, protectDirection direction, std::string& out);

}  // namespace platform
