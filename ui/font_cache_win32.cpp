#include "ui/font_cache_win32.h"

#include "platform/utf16.h"

namespace ui {

namespace {
constexpr UINT textMeasure = DT_CALCRECT | DT_NOPREFIX;
}  // namespace

// Measured without the ellipsis flag: with it DT_CALCRECT reports the already shortened width,
// and a text that needs a smaller size would never shrink.
bool fontCache::fits(HDC dc, const std::wstring& text, const textOp& t, int size) {
  SelectObject(dc, font(size, t.weight));
  RECT measured{0, 0, scaled(t.width, dpi), 0};
  UINT format = (t.format & ~static_cast<UINT>(DT_END_ELLIPSIS)) | textMeasure;
  DrawTextExW(dc, const_cast<wchar_t*>(text.c_str()), -1, &measured, format, nullptr);
  return measured.right <= scaled(t.width, dpi) && measured.bottom <= scaled(t.height, dpi);
}

const wchar_t* windowsFace(const std::string& language) {
  if (language == "ja") return L"Meiryo UI";
  if (language == "ko") return L"Malgun Gothic";
  if (language == "zh") return L"Microsoft YaHei UI";
  if (language == "zh-Hant") return L"Microsoft JhengHei";
  return L"Segoe UI";
}

HFONT fontCache::font(int size, int weight) {
  auto key = std::make_pair(size, weight);
  if (auto found = fonts.find(key); found != fonts.end()) return found->second.get();
  LOGFONTW spec{};
  spec.lfHeight = -scaled(size, dpi);
  spec.lfWeight = weight;
  spec.lfCharSet = DEFAULT_CHARSET;
  spec.lfQuality = CLEARTYPE_QUALITY;
  lstrcpynW(spec.lfFaceName, face(language), LF_FACESIZE);
  HFONT made = CreateFontIndirectW(&spec);
  fonts.emplace(key, platform::ownedFont(made));
  return made;
}

int fontCache::fittingSize(HDC dc, const textOp& t) {
  std::wstring wide = platform::widen(t.text);
  for (int size = t.size; size >= layoutSize::textShrinkFloor; --size)
    if (fits(dc, wide, t, size)) return size;
  return 0;
}

void fontCache::release() { fonts.clear(); }

}  // namespace ui
