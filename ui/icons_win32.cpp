#include "ui/icons_win32.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/win32/owned_handle_win32.h"
#include "ui/app_icon.h"
#include "ui/recording_icon.h"

namespace ui {

// Not LR_SHARED: a shared load hands back the first image loaded from the resource whatever size
// is asked, so the 16- and 32-pixel icons could be the header's image shrunk.
HICON appIcon(HINSTANCE module, int pixels) {
  return static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(APP_ICON_RESOURCE), IMAGE_ICON, pixels, pixels, LR_DEFAULTCOLOR));
}

HICON recordingTrayIcon(int size) {
  const std::vector<std::uint32_t> pixels = recordingIconPixels(size);
  if (pixels.empty()) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof header;
  header.bV5Width = size;
  header.bV5Height = -size;  // top row first
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  // The icon holds copies of both bitmaps: these go when this returns.
  const platform::ownedBitmap colour(
      CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
  ReleaseDC(nullptr, screen);
  const platform::ownedBitmap mask(CreateBitmap(size, size, 1, 1, nullptr));
  if (!colour || !mask || !bits) return nullptr;
  std::memcpy(bits, pixels.data(), pixels.size() * sizeof pixels[0]);
  ICONINFO info{TRUE, 0, 0, mask.get(), colour.get()};
  return CreateIconIndirect(&info);
}

}  // namespace ui
