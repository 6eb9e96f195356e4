#pragma once
// Whole-file reads and writes and the atomic replacement of one file by another. Errors raised
// by the file system carry `pathError`.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

error readFile(const std::filesystem::path& file, std::string& contents);
// Creates or truncates `file`, readable and writable by its owner only (mode 0600 on POSIX).
error writeFile(const std::filesystem::path& file, std::string_view contents);
// Creates `file` empty, readable and writable by its owner only, but only where no file (nor
// link) of that name exists: `taken` then says so beside the error. O_EXCL / CREATE_NEW, so
// no one can put a file there between a look and the creation.
error createNewFile(const std::filesystem::path& file, bool& taken);
// Moves `from` over `to` in one step: `to` holds either its old or the new contents, never a
// mix. MoveFileExW(MOVEFILE_REPLACE_EXISTING) on Windows, rename on POSIX.
error replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform
