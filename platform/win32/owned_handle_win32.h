#pragma once
// One owning type for every Windows handle the program opens: kernel objects and files
// (CloseHandle), folder searches (FindClose), Winsock sockets (closesocket), Winsock events
// (WSACloseEvent), registry keys (RegCloseKey), icons (DestroyIcon), menus (DestroyMenu), GDI
// objects (DeleteObject) and memory the system allocated for the caller (LocalFree). Each is
// closed once, on every way out; moved, never copied.
#include <winsock2.h>
#include <windows.h>

#include <utility>

namespace platform {

// The kinds: the handle type, the value that owns nothing, and how a handle is closed (true when
// the system reports success).
struct kernelHandleKind {
  using type = HANDLE;
  static HANDLE none() { return nullptr; }
  // Files report failure as INVALID_HANDLE_VALUE, other kernel objects as null: both own nothing.
  static bool owns(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static bool close(HANDLE h) { return CloseHandle(h) != FALSE; }
};

struct findKind {
  using type = HANDLE;
  static HANDLE none() { return INVALID_HANDLE_VALUE; }
  static bool owns(HANDLE h) { return h != INVALID_HANDLE_VALUE; }
  static bool close(HANDLE h) { return FindClose(h) != FALSE; }
};

struct socketKind {
  using type = SOCKET;
  static SOCKET none() { return INVALID_SOCKET; }
  static bool owns(SOCKET s) { return s != INVALID_SOCKET; }
  static bool close(SOCKET s) { return closesocket(s) == 0; }
};

struct eventKind {
  using type = WSAEVENT;
  static WSAEVENT none() { return WSA_INVALID_EVENT; }
  static bool owns(WSAEVENT e) { return e != WSA_INVALID_EVENT; }
  static bool close(WSAEVENT e) { return WSACloseEvent(e) != FALSE; }
};

// The kinds whose handles own nothing when null.
template <typename handle>
struct nullableKind {
  using type = handle;
  static handle none() { return nullptr; }
  static bool owns(handle h) { return h != nullptr; }
};

struct registryKeyKind : nullableKind<HKEY> {
  static bool close(HKEY k) { return RegCloseKey(k) == ERROR_SUCCESS; }
};

struct iconKind : nullableKind<HICON> {
  static bool close(HICON i) { return DestroyIcon(i) != FALSE; }
};

struct menuKind : nullableKind<HMENU> {
  static bool close(HMENU m) { return DestroyMenu(m) != FALSE; }
};

// Fonts, bitmaps, brushes and pens, each by its own handle type. Not selected into a context
// when closed: DeleteObject refuses an object in use.
template <typename gdiType>
struct gdiObjectKind : nullableKind<gdiType> {
  static bool close(gdiType o) { return DeleteObject(o) != FALSE; }
};

// Memory the system allocated with LocalAlloc on the caller's behalf (CommandLineToArgvW,
// CryptProtectData, FormatMessageW with FORMAT_MESSAGE_ALLOCATE_BUFFER), as a pointer of its type.
template <typename pointer>
struct localMemoryKind : nullableKind<pointer> {
  static bool close(pointer p) { return LocalFree(reinterpret_cast<HLOCAL>(p)) == nullptr; }
};

template <typename kind>
class ownedHandle {
public:
  using type = typename kind::type;

  ownedHandle() = default;
  explicit ownedHandle(type value) : value(kind::owns(value) ? value : kind::none()) {}
  ownedHandle(const ownedHandle&) = delete;
  ownedHandle& operator=(const ownedHandle&) = delete;
  ownedHandle(ownedHandle&& other) noexcept : value(std::exchange(other.value, kind::none())) {}
  ownedHandle& operator=(ownedHandle&& other) noexcept {
    if (this != &other) {
      close();
      value = std::exchange(other.value, kind::none());
    }
    return *this;
  }
  ~ownedHandle() { close(); }

  type get() const { return value; }
  explicit operator bool() const { return value != kind::none(); }

  // Closes the handle now; false when the system reported the close as failed (for a file, the
  // last write may show only there). Owning nothing afterwards either way.
  bool close() {
    if (value == kind::none()) return true;
    return kind::close(std::exchange(value, kind::none()));
  }
  // Gives the handle up unclosed, to an owner that closes it (a submenu to the menu it joined).
  type release() { return std::exchange(value, kind::none()); }
  // Closes what it owns and takes `replacement`.
  void reset(type replacement) {
    close();
    value = kind::owns(replacement) ? replacement : kind::none();
  }

private:
  type value = kind::none();
};

using ownedKernelHandle = ownedHandle<kernelHandleKind>;
using ownedSearch = ownedHandle<findKind>;
using ownedSocket = ownedHandle<socketKind>;
using ownedEvent = ownedHandle<eventKind>;
using ownedRegistryKey = ownedHandle<registryKeyKind>;
using ownedIcon = ownedHandle<iconKind>;
using ownedMenu = ownedHandle<menuKind>;
using ownedFont = ownedHandle<gdiObjectKind<HFONT>>;
using ownedBitmap = ownedHandle<gdiObjectKind<HBITMAP>>;
template <typename pointer>
using ownedLocalMemory = ownedHandle<localMemoryKind<pointer>>;

}  // namespace platform
