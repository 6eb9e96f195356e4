// The Run value in the per-user registry, and this program's own path.
#include "ui/autostart_win32.h"

#include <windows.h>

#include "platform/win32/owned_handle_win32.h"

namespace ui {

namespace {

// Longest path the module name can have (the \\?\ form), in UTF-16 units.
constexpr DWORD longestPath = 32768;

class registryRunValue final : public runValue {
public:
  std::optional<std::wstring> read() override {
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, runKeyPath, runValueName, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS)
      return std::nullopt;
    std::wstring text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER, runKeyPath, runValueName, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) !=
        ERROR_SUCCESS)
      return std::nullopt;
    text.resize(wcsnlen(text.c_str(), text.size()));
    return text;
  }

  bool write(const std::wstring& command) override {
    HKEY created = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &created, nullptr) !=
        ERROR_SUCCESS)
      return false;
    const platform::ownedRegistryKey key(created);
    const auto bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key.get(), runValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()), bytes) ==
           ERROR_SUCCESS;
  }

  bool remove() override {
    HKEY raw = nullptr;
    LSTATUS opened = RegOpenKeyExW(HKEY_CURRENT_USER, runKeyPath, 0, KEY_SET_VALUE, &raw);
    if (opened == ERROR_FILE_NOT_FOUND) return true;
    if (opened != ERROR_SUCCESS) return false;
    const platform::ownedRegistryKey key(raw);
    LSTATUS deleted = RegDeleteValueW(key.get(), runValueName);
    return deleted == ERROR_SUCCESS || deleted == ERROR_FILE_NOT_FOUND;
  }

  std::wstring longForm(const std::wstring& path) override {
    std::wstring full(path.size() + 1, L'\0');
    for (int tries = 0; tries < 2; ++tries) {  // the second with the length the first asked for
      const DWORD length = GetLongPathNameW(path.c_str(), full.data(), static_cast<DWORD>(full.size()));
      if (length == 0) return path;
      if (length < full.size()) {
        full.resize(length);
        return full;
      }
      full.assign(length, L'\0');
    }
    return path;
  }
};

}  // namespace

std::unique_ptr<runValue> startupRunValue() { return std::make_unique<registryRunValue>(); }

std::wstring ownProgramPath() {
  for (DWORD size = MAX_PATH;; size *= 2) {
    std::wstring path(size, L'\0');
    DWORD length = GetModuleFileNameW(nullptr, path.data(), size);
    if (length == 0) return {};
    if (length < size) {
      path.resize(length);
      return path;
    }
    if (size >= longestPath) return {};  // cut short even at the longest size
  }
}

}  // namespace ui
