#pragma once
// GDI painter: turns layout operations into GDI calls at one density, in the fonts of a font
// cache. UI thread only.
#include <windows.h>

#include <vector>

#include "ui/font_cache_win32.h"
#include "ui/layout.h"

namespace ui {

// The layout density for this screen and its work area (`chooseDpi`), read once at start.
int screenDpi();

class painter {
public:
  // `headerIcon` may be null: the header is then drawn without it.
  painter(int dpi, HICON headerIcon, fontCache& fonts) : dpi(dpi), headerIcon(headerIcon), fonts(fonts) {}

  void paint(HDC dc, const std::vector<drawOp>& ops);
  // WM_PAINT of `window`: `ops` over the whole client area, double-buffered.
  void paintWindow(HWND window, const std::vector<drawOp>& ops);

private:
  int S(int v) const { return scaled(v, dpi); }
  void box(HDC dc, const boxOp& b);
  void text(HDC dc, const textOp& t);
  void icon(HDC dc, const iconOp& i);

  int dpi;
  HICON headerIcon;
  fontCache& fonts;
};

}  // namespace ui
