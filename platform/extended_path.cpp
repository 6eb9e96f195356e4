#include "platform/extended_path.h"

#include <vector>

namespace platform {

namespace {

constexpr std::wstring_view extendedPrefix = L"\\\\?\\";
constexpr std::wstring_view extendedUncPrefix = L"\\\\?\\UNC\\";

// An absolute path cut into its root in the extended form (ending in "\": "\\?\C:\",
// "\\?\UNC\server\share\") and the names after it.
struct absoluteParts {
  std::wstring root;
  std::wstring_view rest;
};

bool isLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }
bool isDriveRoot(std::wstring_view path) {
  return path.size() >= 3 && isLetter(path[0]) && path[1] == L':' && path[2] == L'\\';
}

std::vector<std::wstring_view> namesOf(std::wstring_view path) {
  std::vector<std::wstring_view> found;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find(L'\\', start), path.size());
    if (end > start) found.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return found;
}

// The first `count` names of `path` (separators before and between them skipped) and what
// follows them; none when it has fewer.
std::optional<std::pair<std::vector<std::wstring_view>, std::wstring_view>> leadingNames(std::wstring_view path,
                                                                                         std::size_t count) {
  std::vector<std::wstring_view> leading;
  std::size_t at = 0;
  while (leading.size() < count) {
    while (at < path.size() && path[at] == L'\\') ++at;
    if (at == path.size()) return std::nullopt;
    const std::size_t end = std::min(path.find(L'\\', at), path.size());
    leading.push_back(path.substr(at, end - at));
    at = end;
  }
  return std::pair{leading, path.substr(at)};
}

std::optional<absoluteParts> shareParts(std::wstring_view afterPrefix) {  // "server\share\rest"
  const auto share = leadingNames(afterPrefix, 2);
  if (!share) return std::nullopt;
  std::wstring root(extendedUncPrefix);
  root.append(share->first[0]).append(L"\\").append(share->first[1]).append(L"\\");
  return absoluteParts{root, share->second};
}

// The parts of an absolute path with "\" separators, plain or extended; none when it is not one.
std::optional<absoluteParts> partsOf(std::wstring_view path) {
  if (path.starts_with(extendedUncPrefix)) return shareParts(path.substr(extendedUncPrefix.size()));
  if (path.starts_with(extendedPrefix)) {  // "\\?\C:\" or a volume's "\\?\Volume{...}\"
    const auto volume = leadingNames(path.substr(extendedPrefix.size()), 1);
    if (!volume) return std::nullopt;
    return absoluteParts{std::wstring(extendedPrefix).append(volume->first[0]).append(L"\\"), volume->second};
  }
  if (path.starts_with(L"\\\\")) {
    if (path.size() > 2 && (path[2] == L'.' || path[2] == L'?')) return std::nullopt;  // a device
    return shareParts(path.substr(2));
  }
  if (isDriveRoot(path)) return absoluteParts{std::wstring(extendedPrefix).append(path.substr(0, 3)), path.substr(3)};
  return std::nullopt;
}

// `root` followed by the names of `rest` with "." and ".." resolved.
std::wstring joinResolved(std::wstring root, std::wstring_view rest) {
  std::vector<std::wstring_view> kept;
  for (std::wstring_view name : namesOf(rest)) {
    if (name == L".") continue;
    if (name == L"..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(name);
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) root += L'\\';
    root += kept[i];
  }
  return root;
}

std::wstring withBackslashes(std::wstring_view path) {
  std::wstring changed(path);
  for (wchar_t& c : changed)
    if (c == L'/') c = L'\\';
  return changed;
}

}  // namespace

std::optional<std::wstring> extendedPath(std::wstring_view path, std::wstring_view currentFolder) {
  if (path.starts_with(extendedPrefix)) return std::wstring(path);
  const std::wstring plain = withBackslashes(path);
  if (const auto parts = partsOf(plain)) return joinResolved(parts->root, parts->rest);
  if (plain.empty() || plain.starts_with(L"\\\\") || (plain.size() >= 2 && plain[1] == L':')) return std::nullopt;
  const std::wstring current = withBackslashes(currentFolder);
  const auto base = partsOf(current);
  if (!base) return std::nullopt;
  if (plain.starts_with(L"\\")) return joinResolved(base->root, plain);  // from the current drive's root
  return joinResolved(base->root, std::wstring(base->rest) + L"\\" + plain);
}

}  // namespace platform
