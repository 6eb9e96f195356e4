#pragma once
// The extended form of a Windows path ("\\?\C:\a", "\\?\UNC\server\share\a"), which the system
// takes exactly as written: in the plain form Win32 drops a name's trailing dots and spaces
// ("x." names "x"), reads "/" as a separator and resolves "." and "..". Here the extended form
// is made with only the last two of those done, so each name stays the name it is.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// `path` in the extended form, a relative one taken from `currentFolder` (itself a plain or
// extended absolute path); "/" becomes "\", "." and ".." names are resolved (".." never above the
// root), repeated separators are one. An extended path is kept as it is. None for what has no
// such form: a drive-relative "C:a", a device path ("\\.\"), or a relative path without an
// absolute `currentFolder`.
std::optional<std::wstring> extendedPath(std::wstring_view path, std::wstring_view currentFolder);

}  // namespace platform
