/*
 * Asks the system input services about the test's own process, whose answers are known, and about
 * a process id expected not to exist, which must give an empty optional. A last test passes text
 * through the Chinese script mapping.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "language/chinese_script.h"
#include "platform/utf16.h"
#include "receiver/focus.h"

namespace {

TEST(windowsInputServices, imagePathNamesTheProcess) {
  receiving::inputServices& system = receiving::systemInputServices();
  const auto own = system.imagePath(GetCurrentProcessId());
  ASSERT_TRUE(own.has_value());
  // The path arrives as UTF-16 and is converted first; the expected name has neither folder nor
  // extension.
  EXPECT_EQ(receiving::appName(platform::utf16ToUtf8(*own)), "windows_tests");
  EXPECT_FALSE(system.imagePath(0xFFFFFFF0u).has_value());
  EXPECT_EQ(system.foreground().ownPid, GetCurrentProcessId());
}

TEST(windowsInputServices, readsIntegrityLevels) {
  receiving::inputServices& system = receiving::systemInputServices();
  const auto own = system.ownIntegrityLevel();
  ASSERT_TRUE(own.has_value()) << "the receiver's own level is unreadable: nothing could ever be typed";
  EXPECT_GE(*own, 0x1000u);  // a real label: low or above (Wine runs everything at one level)
  EXPECT_LE(*own, 0x4000u);
  // Both sides are optionals and own holds a value, so a failed lookup by process id cannot pass
  // as equal.
  EXPECT_EQ(system.integrityLevel(GetCurrentProcessId()), own);
  EXPECT_FALSE(system.integrityLevel(0xFFFFFFF0u).has_value());
}

TEST(windowsInputServices, mappingKeepsSimplifiedText) {
  // Simplified stays Simplified on every system; Wine returns all input unchanged.
  EXPECT_EQ(language::chineseScript("汉字 and text", "zh"), "汉字 and text");
  EXPECT_EQ(language::chineseScript("", "zh-Hant"), "");
}

}  // namespace
