// The owning handle type: closes once, on every way out, and hands ownership over on a move.
#include <gtest/gtest.h>

#include <windows.h>

#include <shellapi.h>

#include <array>

#include "platform/win32/owned_handle_win32.h"

using platform::ownedKernelHandle;

namespace {

// Asks the system about the handle value alone, so it works after the owner is gone. A closed
// value may be given to a later handle, so the question must come before anything else in the
// process opens one.
bool isOpen(HANDLE h) {
  DWORD flags = 0;
  return GetHandleInformation(h, &flags) != FALSE;
}

TEST(ownedHandle, closesOnceAndMovesOwnership) {
  const HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(raw);
  {
    ownedKernelHandle first(raw);
    // Both owners end at the same brace, so the move has to leave `first` empty or `raw` would be
    // closed twice.
    ownedKernelHandle second(std::move(first));
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.get(), raw);
    EXPECT_TRUE(isOpen(raw));
  }
  EXPECT_FALSE(isOpen(raw)) << "the handle outlived its owner";
}

TEST(ownedHandle, bothFailureValuesOwnNothingAndAnExplicitCloseReportsIt) {
  // CreateEventW reports failure as null and CreateFileW as INVALID_HANDLE_VALUE, so the one
  // kernel type has to take both as empty.
  EXPECT_FALSE(ownedKernelHandle(nullptr));
  EXPECT_FALSE(ownedKernelHandle(INVALID_HANDLE_VALUE));  // CreateFileW's failure
  EXPECT_FALSE(platform::ownedSocket(INVALID_SOCKET));
  EXPECT_FALSE(platform::ownedEvent(WSA_INVALID_EVENT));

  ownedKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  // Copied out first, because `close` empties the owner and `get` could no longer name the handle.
  const HANDLE raw = event.get();
  EXPECT_TRUE(event.close());
  EXPECT_FALSE(event);
  EXPECT_FALSE(isOpen(raw));
  EXPECT_TRUE(event.close()) << "closing nothing succeeds and closes nothing";

  ownedKernelHandle replaced(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const HANDLE old = replaced.get();
  // The argument is evaluated before `reset` runs, so the new event exists while the old one is
  // still open and cannot share its value. That keeps the check on `old` meaningful.
  replaced.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  EXPECT_FALSE(isOpen(old)) << "reset closes what was owned";
  EXPECT_TRUE(isOpen(replaced.get()));
}

}  // namespace

namespace {

// Each kind closes what it owns with its own call, and `release` hands ownership on unclosed.
TEST(ownedHandle, eachKindClosesWithItsOwnCall) {
  HMENU menu = CreatePopupMenu();
  ASSERT_TRUE(menu);
  { platform::ownedMenu owner(menu); }
  EXPECT_FALSE(IsMenu(menu)) << "the menu outlived its owner";

  HMENU kept = CreatePopupMenu();
  ASSERT_TRUE(kept);
  {
    platform::ownedMenu owner(kept);
    EXPECT_EQ(owner.release(), kept);
    EXPECT_FALSE(owner);
  }
  EXPECT_TRUE(IsMenu(kept)) << "a released menu was destroyed";
  // After `release` nothing else destroys this menu, so the test does.
  EXPECT_TRUE(DestroyMenu(kept));

  HBITMAP bitmap = CreateBitmap(4, 4, 1, 1, nullptr);
  ASSERT_TRUE(bitmap);
  { platform::ownedBitmap owner(bitmap); }
  EXPECT_EQ(GetObjectType(bitmap), 0u) << "the bitmap outlived its owner";

  // Mask rows are padded to 16 bits: 4 pixels at 1 bit take 2 bytes, and 4 rows make the 8 bytes
  // of each array.
  HICON icon = CreateIcon(nullptr, 4, 4, 1, 1, std::array<BYTE, 8>{}.data(), std::array<BYTE, 8>{}.data());
  ASSERT_TRUE(icon);
  { platform::ownedIcon owner(icon); }
  ICONINFO info{};
  EXPECT_FALSE(GetIconInfo(icon, &info)) << "the icon outlived its owner";

  HKEY opened = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &opened), ERROR_SUCCESS);
  platform::ownedRegistryKey key(opened);
  EXPECT_TRUE(key.close());
  // `opened` still holds the raw value. With every output null, the query only tells whether the
  // key is valid.
  EXPECT_NE(RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS)
      << "the key is still open";

  int count = 0;
  // The pointer array and its strings are one block, so a single LocalFree releases both.
  platform::ownedLocalMemory<LPWSTR*> arguments(CommandLineToArgvW(L"a b", &count));
  ASSERT_TRUE(arguments);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(arguments.close()) << "LocalFree reported a failure";
  EXPECT_FALSE(arguments);
}

}  // namespace
