// The extended path form: each name kept exactly (a trailing dot or space included), "." and
// ".." resolved here, and no form made up for what has none.
#include "platform/extended_path.h"

#include <gtest/gtest.h>

namespace {

TEST(extendedPath, keepsEveryNameAsWritten) {
  struct row {
    std::wstring path;
    std::optional<std::wstring> extended;
  };
  const std::wstring current = L"C:\\Users\\Ann";
  // Either slash separates names, repeated and trailing separators go, and ".." at the root stays
  // there. A path already in extended form passes unchanged, ".." included. A drive without a
  // root, a device and a server without a share have no such form.
  const row rows[] = {
      {L"C:\\data\\x.", L"\\\\?\\C:\\data\\x."},
      {L"C:\\data\\x \\y. ", L"\\\\?\\C:\\data\\x \\y. "},
      {L"C:/data//engine-1/", L"\\\\?\\C:\\data\\engine-1"},
      {L"C:\\data\\.\\a\\..\\b", L"\\\\?\\C:\\data\\b"},
      {L"C:\\..\\..\\a", L"\\\\?\\C:\\a"},
      {L"C:\\", L"\\\\?\\C:\\"},
      {L"C:\\...\\a..", L"\\\\?\\C:\\...\\a.."},
      {L"\\\\server\\share\\x.", L"\\\\?\\UNC\\server\\share\\x."},
      {L"//server/share/a/../b", L"\\\\?\\UNC\\server\\share\\b"},
      {L"\\\\?\\C:\\a\\..\\x.", L"\\\\?\\C:\\a\\..\\x."},
      {L"data\\x.", L"\\\\?\\C:\\Users\\Ann\\data\\x."},
      {L"..\\Bob", L"\\\\?\\C:\\Users\\Bob"},
      {L"\\temp\\x.", L"\\\\?\\C:\\temp\\x."},
      {L"C:data", std::nullopt},
      {L"C:", std::nullopt},
      {L"\\\\.\\COM1", std::nullopt},
      {L"\\\\server", std::nullopt},
      {L"", std::nullopt},
  };
  for (const row& r : rows) {
    // The current folder matters only to the relative rows; a path with just a leading backslash
    // takes its drive alone.
    const auto extended = platform::extendedPath(r.path, current);
    EXPECT_EQ(extended, r.extended) << std::string(r.path.begin(), r.path.end());
  }
}

TEST(extendedPath, aRelativePathNeedsAnAbsoluteCurrentFolder) {
  // The current folder may itself be a network share or already extended, and the prefix must not
  // be doubled.
  EXPECT_EQ(platform::extendedPath(L"a", L"\\\\srv\\share\\in"), L"\\\\?\\UNC\\srv\\share\\in\\a");
  EXPECT_EQ(platform::extendedPath(L"a", L"\\\\?\\D:\\w"), L"\\\\?\\D:\\w\\a");
  EXPECT_FALSE(platform::extendedPath(L"a", L"relative"));
  EXPECT_FALSE(platform::extendedPath(L"a", L""));
}

}  // namespace
