// GDI painter: turns layout operations into GDI calls at the chosen density, in the fonts of a
// font cache. Holds the header icon.
#include "platform/utf16.h"
#include "ui/app_icon.h"
#include "ui/desktop_win32.h"

namespace ui {

namespace {

HICON headerIcon = nullptr;

COLORREF toColorRef(colour c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// Selects the DC brush and the null pen so that shapes are filled without an outline.
void fill(HDC dc, colour c) {
  SelectObject(dc, GetStockObject(DC_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  SetDCBrushColor(dc, toColorRef(c));
}

void box(HDC dc, const boxOp& b) {
  fill(dc, b.fill);
  RoundRect(dc, S(b.x), S(b.y), S(b.x + b.width) + 1, S(b.y + b.height) + 1, S(2 * b.radius), S(2 * b.radius));
}

void text(HDC dc, fontCache& fonts, const textOp& t) {
  std::wstring wide = platform::widen(t.text);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, toColorRef(t.ink));
  int size = fonts.fittingSize(dc, t);
  if (size == 0) size = layoutSize::textShrinkFloor;  // cut at its box (the detail with an ellipsis)
  SelectObject(dc, fonts.font(size, t.weight));
  RECT area{S(t.x), S(t.y), S(t.x + t.width), S(t.y + t.height)};
  DrawTextExW(dc, wide.data(), -1, &area, t.format | DT_NOPREFIX, nullptr);
}

void icon(HDC dc, const iconOp& i) {
  if (headerIcon) DrawIconEx(dc, S(i.x), S(i.y), headerIcon, S(i.size), S(i.size), 0, nullptr, DI_NORMAL);
}

void modules(HDC dc, const qrOp& q) {
  fill(dc, colours::black);
  for (int i = 0; i < q.count; ++i)
    for (int j = 0; j < q.count; ++j)
      if (q.dark[static_cast<size_t>(i) * q.count + j]) {
        int x = q.left + q.module * j, y = q.top + q.module * i;
        Rectangle(dc, x, y, x + q.module + 1, y + q.module + 1);
      }
}

// A memory context with a bitmap selected, released in reverse order on every way out.
class offscreen {
public:
  offscreen(HDC target, int width, int height)
      : dc_(CreateCompatibleDC(target)), bitmap_(CreateCompatibleBitmap(target, width, height)) {
    if (dc_ && bitmap_) {
      old_ = SelectObject(dc_, bitmap_);
      saved_ = SaveDC(dc_);
    }
  }
  ~offscreen() {
    if (saved_) RestoreDC(dc_, saved_);
    if (old_) SelectObject(dc_, old_);
    if (bitmap_) DeleteObject(bitmap_);
    if (dc_) DeleteDC(dc_);
  }
  offscreen(const offscreen&) = delete;
  offscreen& operator=(const offscreen&) = delete;
  bool ready() const { return old_ != nullptr; }
  HDC dc() const { return dc_; }

private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_ = nullptr;
  int saved_ = 0;
};

}  // namespace

void initDisplay(HINSTANCE instance) {
  int screen = 0;
  if (HDC dc = GetDC(nullptr)) {
    screen = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
  }
  RECT work{};
  std::optional<workArea> area;
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) area = workArea{work.right - work.left, work.bottom - work.top};
  dpi = chooseDpi(screen, area);
  headerIcon = appIcon(instance, S(layoutSize::headerIcon));
}

void releaseHeaderIcon() {
  if (headerIcon) DestroyIcon(headerIcon);
  headerIcon = nullptr;
}

// Not LR_SHARED: a shared load hands back the first image loaded from the resource whatever size
// is asked, so the 16- and 32-pixel icons could be the header's image shrunk.
HICON appIcon(HINSTANCE module, int pixels) {
  return static_cast<HICON>(
      LoadImageW(module, MAKEINTRESOURCEW(APP_ICON_RESOURCE), IMAGE_ICON, pixels, pixels, LR_DEFAULTCOLOR));
}

void paintOps(HDC dc, const std::vector<drawOp>& ops, fontCache& fonts) {
  for (const drawOp& op : ops) {
    if (auto* b = std::get_if<boxOp>(&op)) box(dc, *b);
    else if (auto* t = std::get_if<textOp>(&op)) text(dc, fonts, *t);
    else if (auto* i = std::get_if<iconOp>(&op)) icon(dc, *i);
    else if (auto* q = std::get_if<qrOp>(&op)) modules(dc, *q);
  }
}

void draw(HWND window) {
  PAINTSTRUCT paint;
  HDC target = BeginPaint(window, &paint);
  if (target) {
    int width = S(layoutSize::clientWidth), height = S(layoutSize::clientHeight);
    offscreen canvas(target, width, height);
    if (canvas.ready()) {
      desktop& d = desktopOf(window);
      paintOps(canvas.dc(), windowLayout(currentView(d), dpi), d.fonts);
      BitBlt(target, 0, 0, width, height, canvas.dc(), 0, 0, SRCCOPY);
    }
  }
  EndPaint(window, &paint);
}

}  // namespace ui
