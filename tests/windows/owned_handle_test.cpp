// The owning handle type: closes once, on every way out, and hands ownership over on a move.
#include <gtest/gtest.h>

#include "platform/win32/owned_handle_win32.h"

using platform::ownedKernelHandle;

namespace {

// Asks the system about the raw value, as the owner cannot tell whether its handle was really
// closed. The answer means something only while the value has not been reused for a new handle.
bool isOpen(HANDLE h) {
  DWORD flags = 0;
  return GetHandleInformation(h, &flags) != FALSE;
}

TEST(ownedHandle, closesOnceAndMovesOwnership) {
  const HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(raw);
  {
    ownedKernelHandle first(raw);
    ownedKernelHandle second(std::move(first));
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.get(), raw);
    EXPECT_TRUE(isOpen(raw));
  }
  EXPECT_FALSE(isOpen(raw)) << "the handle outlived its owner";
}

TEST(ownedHandle, bothFailureValuesOwnNothingAndAnExplicitCloseReportsIt) {
  // Win32 calls report failure in two ways, CreateEventW with null and CreateFileW with
  // INVALID_HANDLE_VALUE, so both must count as empty.
  EXPECT_FALSE(ownedKernelHandle(nullptr));
  EXPECT_FALSE(ownedKernelHandle(INVALID_HANDLE_VALUE));  // CreateFileW's failure
  EXPECT_FALSE(platform::ownedSocket(INVALID_SOCKET));
  EXPECT_FALSE(platform::ownedEvent(WSA_INVALID_EVENT));

  ownedKernelHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  ASSERT_TRUE(event);
  const HANDLE raw = event.get();
  EXPECT_TRUE(event.close());
  EXPECT_FALSE(event);
  EXPECT_FALSE(isOpen(raw));
  EXPECT_TRUE(event.close()) << "closing nothing succeeds and closes nothing";

  ownedKernelHandle replaced(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  const HANDLE old = replaced.get();
  // The new event is created before reset closes the old one, so the two values differ and the
  // check on old cannot hit the new handle.
  replaced.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  EXPECT_FALSE(isOpen(old)) << "reset closes what was owned";
  EXPECT_TRUE(isOpen(replaced.get()));
}

}  // namespace
