#pragma once
// The painter's fonts. UI thread only.
#include <windows.h>

#include <map>
#include <string>
#include <utility>

#include "ui/layout.h"

namespace ui {

// The face for `language`: "Segoe UI", or the Japanese, Korean or Chinese UI face.
const wchar_t* windowsFace(const std::string& language);

// The painter's fonts in the face of `uiLanguage` at `dpi`, made on first use per (size,
// weight) and deleted by `release` or the destructor.
class fontCache {
public:
  using faceChoice = const wchar_t* (*)(const std::string& language);
  // `face` is `windowsFace` unless a test measures with another one.
  explicit fontCache(faceChoice face = windowsFace) : face(face) {}
  ~fontCache() { release(); }
  fontCache(const fontCache&) = delete;
  fontCache& operator=(const fontCache&) = delete;

  HFONT font(int size, int weight);
  // The size from `t.size` down to 12 at which `t` fits its box; 0 when it does not fit even at
  // 12 (it is then drawn at 12 and cut at its box).
  int fittingSize(HDC dc, const textOp& t);
  void release();

private:
  faceChoice face;
  std::map<std::pair<int, int>, HFONT> fonts;
};

}  // namespace ui
