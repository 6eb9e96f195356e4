// GDI painter: turns layout operations into GDI calls at the chosen density. Holds the font cache
// and the header icon.
#include <map>
#include <utility>

#include "platform/utf16.h"
#include "ui/app_icon.h"
#include "ui/desktop_win32.h"
#include "ui/localization.h"

namespace {

constexpr UINT textMeasure = DT_CALCRECT | DT_NOPREFIX;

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

// Measured without the ellipsis flag: with it DT_CALCRECT reports the already shortened width,
// and a text that needs a smaller size would never shrink.
bool fits(HDC dc, fontCache& fonts, const std::wstring& text, const textOp& t, int size) {
  SelectObject(dc, fonts.font(size, t.weight));
  RECT measured{0, 0, S(t.width), 0};
  UINT format = (t.format & ~static_cast<UINT>(DT_END_ELLIPSIS)) | textMeasure;
  DrawTextExW(dc, const_cast<wchar_t*>(text.c_str()), -1, &measured, format, nullptr);
  return measured.right <= S(t.width) && measured.bottom <= S(t.height);
}

void text(HDC dc, fontCache& fonts, const textOp& t) {
  std::wstring wide = widen(t.text);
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

const wchar_t* windowsFace(const std::string& language) {
  if (language == "ja") return L"Meiryo UI";
  if (language == "ko") return L"Malgun Gothic";
  if (language == "zh") return L"Microsoft YaHei UI";
  if (language == "zh-Hant") return L"Microsoft JhengHei";
  return L"Segoe UI";
}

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

HFONT fontCache::font(int size, int weight) {
  auto key = std::make_pair(size, weight);
  if (auto found = fonts.find(key); found != fonts.end()) return found->second;
  LOGFONTW spec{};
  spec.lfHeight = -S(size);
  spec.lfWeight = weight;
  spec.lfCharSet = DEFAULT_CHARSET;
  spec.lfQuality = CLEARTYPE_QUALITY;
  lstrcpynW(spec.lfFaceName, face(uiLanguage), LF_FACESIZE);
  HFONT made = CreateFontIndirectW(&spec);
  fonts[key] = made;
  return made;
}

int fontCache::fittingSize(HDC dc, const textOp& t) {
  std::wstring wide = widen(t.text);
  for (int size = t.size; size >= layoutSize::textShrinkFloor; --size)
    if (fits(dc, *this, wide, t, size)) return size;
  return 0;
}

void fontCache::release() {
  for (auto& [key, handle] : fonts)
    if (handle) DeleteObject(handle);
  fonts.clear();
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
