/*
 * Reads the current user's proxy settings from the registry into one struct. Only a key that
 * cannot be opened gives no result; a value that cannot be read just leaves its own field false or
 * empty.
 */
#include <windows.h>

#include <algorithm>
#include <vector>

#include "models/internet_settings.h"
#include "platform/utf16.h"
#include "platform/win32/owned_handle_win32.h"

namespace models {

namespace {
constexpr const wchar_t* settingsKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

bool readEnabled(HKEY key) {
  DWORD type = 0, value = 0, size = sizeof value;
  // Data wider than four bytes fails here too and counts as off.
  if (RegQueryValueExW(key, L"ProxyEnable", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
    return false;
  return type == REG_DWORD && size == sizeof value && value != 0;
}

// Empty when the value is missing or not text.
std::string readText(HKEY key, const wchar_t* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
  if ((type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) return {};
  // Registry text may be stored without a terminator, hence one spare zeroed unit: 20 bytes give
  // 11 units.
  std::vector<wchar_t> text(size / sizeof(wchar_t) + 1, L'\0');
  DWORD got = size;
  // A value that has grown since the size query fails here and reads as empty.
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &got) != ERROR_SUCCESS)
    return {};
  // 20 bytes read put the terminator at index 10, the spare unit.
  text[std::min<std::size_t>(got / sizeof(wchar_t), text.size() - 1)] = L'\0';
  return platform::narrow(std::wstring_view(text.data()));
}
}  // namespace

std::optional<internetSettings> readInternetSettings() {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, settingsKey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return std::nullopt;
  const platform::ownedRegistryKey key(opened);
  internetSettings settings;
  settings.proxyEnable = readEnabled(key.get());
  settings.proxyServer = readText(key.get(), L"ProxyServer");
  settings.proxyOverride = readText(key.get(), L"ProxyOverride");
  return settings;
}

}  // namespace models
