#pragma once
// The painter's fonts. UI thread only.
#include <windows.h>

#include <map>
#include <string>
#include <utility>

#include "platform/win32/owned_handle_win32.h"
#include "ui/layout.h"

namespace ui {

// The face for `language`: "Segoe UI", or the Japanese, Korean or Chinese UI face.
const wchar_t* windowsFace(const std::string& language);

// The painter's fonts in the face of one UI language at one density, made on first use per
// (size, weight) and deleted by `release` or the destructor.
class fontCache {
public:
  using faceChoice = const wchar_t* (*)(const std::string& language);
  // `face` is `windowsFace` unless a test measures with another one.
  fontCache(std::string language, int dpi, faceChoice face = windowsFace)
      : language(std::move(language)), dpi(dpi), face(face) {}
  fontCache(const fontCache&) = delete;
  fontCache& operator=(const fontCache&) = delete;

  HFONT font(int size, int weight);
  // The size from `t.size` down to 12 at which `t` fits its box; 0 when it does not fit even at
  // 12 (it is then drawn at 12 and cut at its box).
  int fittingSize(HDC dc, const textOp& t);
  void release();

private:
  bool fits(HDC dc, const std::wstring& text, const textOp& t, int size);

  std::string language;
  int dpi;
  faceChoice face;
  std::map<std::pair<int, int>, platform::ownedFont> fonts;
};

}  // namespace ui
