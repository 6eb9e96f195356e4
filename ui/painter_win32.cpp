#include "ui/painter_win32.h"

#include <optional>

#include "platform/utf16.h"
#include "platform/win32/owned_handle_win32.h"

namespace ui {

// The layout's text formats are DrawTextExW flags, written out there for the portable code.
static_assert(textFormat::topLeft == (DT_LEFT | DT_TOP));
static_assert(textFormat::singleLine == DT_SINGLELINE);
static_assert(textFormat::wordBreak == DT_WORDBREAK);
static_assert(textFormat::centredLines == (DT_CENTER | DT_WORDBREAK));
static_assert(textFormat::centred == (DT_CENTER | DT_VCENTER | DT_SINGLELINE));
static_assert(textFormat::ellipsis == (DT_SINGLELINE | DT_END_ELLIPSIS));

namespace {

COLORREF toColorRef(colour c) { return RGB((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF); }

// Selects the DC brush and the null pen so that shapes are filled without an outline.
void fill(HDC dc, colour c) {
  SelectObject(dc, GetStockObject(DC_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  SetDCBrushColor(dc, toColorRef(c));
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
      old_ = SelectObject(dc_, bitmap_.get());
      saved_ = SaveDC(dc_);
    }
  }
  ~offscreen() {
    if (saved_) RestoreDC(dc_, saved_);
    if (old_) SelectObject(dc_, old_);  // the bitmap is deleted once no context holds it
    if (dc_) DeleteDC(dc_);
  }
  offscreen(const offscreen&) = delete;
  offscreen& operator=(const offscreen&) = delete;
  bool ready() const { return old_ != nullptr; }
  HDC dc() const { return dc_; }

private:
  HDC dc_;
  platform::ownedBitmap bitmap_;
  HGDIOBJ old_ = nullptr;
  int saved_ = 0;
};

}  // namespace

int screenDpi() {
  int screen = 0;
  if (HDC dc = GetDC(nullptr)) {
    screen = GetDeviceCaps(dc, LOGPIXELSX);
    ReleaseDC(nullptr, dc);
  }
  RECT work{};
  std::optional<workArea> area;
  if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
    area = workArea{work.right - work.left, work.bottom - work.top};
  return chooseDpi(screen, area);
}

void painter::box(HDC dc, const boxOp& b) {
  fill(dc, b.fill);
  RoundRect(dc, S(b.x), S(b.y), S(b.x + b.width) + 1, S(b.y + b.height) + 1, S(2 * b.radius), S(2 * b.radius));
}

void painter::text(HDC dc, const textOp& t) {
  std::wstring wide = platform::widen(t.text);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, toColorRef(t.ink));
  int size = fonts.fittingSize(dc, t);
  if (size == 0) size = layoutSize::textShrinkFloor;  // cut at its box (the detail with an ellipsis)
  SelectObject(dc, fonts.font(size, t.weight));
  RECT area{S(t.x), S(t.y), S(t.x + t.width), S(t.y + t.height)};
  DrawTextExW(dc, wide.data(), -1, &area, t.format | DT_NOPREFIX, nullptr);
}

void painter::icon(HDC dc, const iconOp& i) {
  if (headerIcon) DrawIconEx(dc, S(i.x), S(i.y), headerIcon, S(i.size), S(i.size), 0, nullptr, DI_NORMAL);
}

void painter::paint(HDC dc, const std::vector<drawOp>& ops) {
  for (const drawOp& op : ops) {
    if (auto* b = std::get_if<boxOp>(&op)) box(dc, *b);
    else if (auto* t = std::get_if<textOp>(&op)) text(dc, *t);
    else if (auto* i = std::get_if<iconOp>(&op)) icon(dc, *i);
    else if (auto* q = std::get_if<qrOp>(&op)) modules(dc, *q);
  }
}

void painter::paintWindow(HWND window, const std::vector<drawOp>& ops) {
  PAINTSTRUCT paintArea;
  HDC target = BeginPaint(window, &paintArea);
  if (target) {
    int width = S(layoutSize::clientWidth), height = S(layoutSize::clientHeight);
    offscreen canvas(target, width, height);
    if (canvas.ready()) {
      paint(canvas.dc(), ops);
      BitBlt(target, 0, 0, width, height, canvas.dc(), 0, 0, SRCCOPY);
    }
  }
  EndPaint(window, &paintArea);
}

}  // namespace ui
