#pragma once
// Folder links for the Windows-side tests.
#include <windows.h>

#include <filesystem>
#include <string>

inline bool present(const std::filesystem::path& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Makes `link` a directory link to `target`, given relative to the link's folder with "/".
// Wine 8's CreateSymbolicLinkW reports success and makes nothing; there a Unix symbolic link
// made by ln, which Wine lists as a directory reparse point, stands in.
inline bool linkFolder(const std::filesystem::path& link, const std::wstring& target) {
  std::wstring windowsTarget = target;
  for (wchar_t& c : windowsTarget)
    if (c == L'/') c = L'\\';
  CreateSymbolicLinkW(link.c_str(), windowsTarget.c_str(),
                      SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
  if (present(link)) return true;
  std::wstring line = L"ln -s " + target + L" " + link.filename().wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  const std::wstring folder = link.parent_path().wstring();
  if (!CreateProcessW(L"Z:\\bin\\ln", line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                      &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  for (int i = 0; i < 250 && !present(link); ++i) Sleep(20);  // a Unix child's handle does not signal its end
  const DWORD attributes = GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
