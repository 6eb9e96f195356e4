// Every localized text of the window, its buttons, the tray and the model menu, measured with the
// real painter under Wine at 96, 120 and 144 DPI. Wine has none of the Windows faces, and its
// fallback does not measure as they do: Liberation Sans is not wider than Segoe UI, and the
// Chinese, Japanese and Korean glyphs it borrows are drawn at about 3/4 of an em, where the
// Windows faces draw them a full em wide. So the texts are measured in faces no narrower than
// the Windows ones: DejaVu Sans (Verdana's wide proportions) for Segoe UI, and WenQuanYi Micro
// Hei, whose ideographs, kana and hangul are a full em, for the East Asian faces. A text that
// fits here fits on Windows.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "language/localization.h"
#include "models/catalog.h"
#include "platform/utf16.h"
#include "ui/controls.h"
#include "ui/font_cache_win32.h"
#include "ui/layout.h"
#include "ui/model_menu.h"
#include "ui/tray.h"
#include "ui/window_state.h"

using models::catalog;
using models::modelState;
using ui::textOp;
using ui::windowView;

namespace {

const char* const languages[] = {"en", "zh", "zh-Hant", "ja", "ko", "es", "pt", "fr", "de", "ru"};
const int densities[] = {96, 120, 144};
// Debian's fonts-dejavu-core and fonts-wqy-microhei.
constexpr const wchar_t* widerThanSegoe = L"DejaVu Sans";
constexpr const wchar_t* fullWidthEastAsian = L"WenQuanYi Micro Hei";

const wchar_t* measuringFace(const std::string& language) {
  return lstrcmpW(ui::windowsFace(language), L"Segoe UI") == 0 ? widerThanSegoe : fullWidthEastAsian;
}

// The widest address a phone may be shown.
constexpr const char* widestAddress = "192.168.100.200";

// Every screen the window can show: each status, with and without the tray icon, and each model
// state, failure reason and download of either catalog entry.
std::vector<windowView> everyScreen(const std::string& language) {
  std::vector<windowView> screens;
  windowView base;
  base.language = language;
  base.address = widestAddress;
  base.model = catalog().back();
  for (int status = 0; status < 5; ++status)
    for (bool tray : {false, true}) {
      windowView v = base;
      v.trayAdded = tray;
      v.paused = status == 0;
      if (status == 1) v.address.clear();
      v.pairingVisible = status == 2;
      v.phoneConnected = status == 3;
      screens.push_back(v);
    }
  for (const models::modelSource& entry : catalog()) {
    for (modelState state :
         {modelState::absent, modelState::downloading, modelState::checking, modelState::ready, modelState::busy}) {
      windowView v = base;
      v.model = entry;
      v.modelState = state;
      v.modelPercent = 100;
      screens.push_back(v);
    }
    for (models::modelFailure reason :
         {models::modelFailure::disk, models::modelFailure::load, models::modelFailure::network,
          models::modelFailure::checksum, models::modelFailure::none}) {
      windowView v = base;
      v.model = entry;
      v.modelState = modelState::failed;
      v.failureReason = reason;
      screens.push_back(v);
    }
  }
  return screens;
}

// The label of every button in every state that changes a caption.
std::vector<textOp> everyButtonLabel(const std::string& language) {
  std::vector<textOp> labels;
  for (const ui::buttonPlace& place : ui::buttonTable)
    for (int variant = 0; variant < 12; ++variant) {
      ui::controlsView view;
      view.language = language;
      view.paused = variant == 1;
      view.pairingVisible = variant == 2;
      view.phoneConnected = variant == 3;
      view.addressCount = variant == 4 ? 2 : 1;
      using enum modelState;
      const std::optional<modelState> states[] = {std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                  std::nullopt, absent,       downloading,  checking,
                                                  ready,        failed,       busy,         std::nullopt};
      view.modelState = states[variant];
      for (const ui::drawOp& op :
           ui::buttonLayout(place.id, place.width, 0, false, false, ui::buttonLabel(place.id, view)))
        if (auto* t = std::get_if<textOp>(&op)) labels.push_back(*t);
    }
  return labels;
}

void collectMenu(const std::vector<ui::menuItem>& items, std::set<std::string>& texts) {
  for (const ui::menuItem& item : items) {
    if (!item.text.empty()) texts.insert(item.text);
    collectMenu(item.items, texts);
  }
}

// Every item text of the tray menu and of the model menu in each state that opens it.
std::set<std::string> everyMenuText(const std::string& language) {
  std::set<std::string> texts;
  for (bool paused : {false, true})
    for (const ui::trayMenuItem& item : ui::trayMenuItems(language, paused, false))
      if (!item.separator) texts.insert(item.text);
  for (modelState state : {modelState::absent, modelState::failed, modelState::ready})
    for (bool installed : {false, true})
      for (const models::modelSource& shown : catalog()) {
        ui::modelMenuView view;
        view.language = language;
        view.entries = catalog();
        view.shownModel = shown;
        view.state = state;
        view.windowsProxy = true;
        view.installed = [installed](const models::modelSource&) { return installed; };
        collectMenu(ui::buildModelMenu(view), texts);
      }
  return texts;
}

// The distinct texts of the window and its buttons, each with its box.
std::vector<textOp> everyWindowText(const std::string& language) {
  std::set<std::tuple<int, int, int, int, int, int, unsigned, std::string>> seen;
  std::vector<textOp> texts;
  auto add = [&](const textOp& t) {
    if (seen.insert({t.x, t.y, t.width, t.height, t.size, t.weight, t.format, t.text}).second) texts.push_back(t);
  };
  for (const windowView& v : everyScreen(language))
    for (const ui::drawOp& op : ui::windowLayout(v, 96))
      if (auto* t = std::get_if<textOp>(&op)) add(*t);
  for (const textOp& t : everyButtonLabel(language)) add(t);
  return texts;
}

// A menu item is one line in the menu's 9-point face, hidden "&" excluded, no wider than the
// window.
int menuTextWidth(HDC dc, const std::string& language, const std::string& text, int density) {
  LOGFONTW spec{};
  spec.lfHeight = -MulDiv(12, density, 96);
  spec.lfWeight = FW_NORMAL;
  spec.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(spec.lfFaceName, measuringFace(language), LF_FACESIZE);
  HFONT menuFont = CreateFontIndirectW(&spec);
  HGDIOBJ old = SelectObject(dc, menuFont);
  std::wstring wide = platform::widen(text);
  RECT measured{0, 0, 10000, 0};
  DrawTextW(dc, wide.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  DeleteObject(menuFont);
  return measured.right;
}

std::wstring faceOf(HDC dc, HFONT font) {
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  SelectObject(dc, old);
  return face;
}

class fitTest : public ::testing::Test {
protected:
  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    ASSERT_TRUE(dc);
    use("en", 96);
    ASSERT_EQ(faceOf(dc, fonts->font(13, 400)), widerThanSegoe) << "fonts-dejavu-core is missing";
    use("ja", 96);
    ASSERT_EQ(faceOf(dc, fonts->font(13, 400)), fullWidthEastAsian) << "fonts-wqy-microhei is missing";
  }
  void TearDown() override {
    fonts.reset();
    if (dc) DeleteDC(dc);
  }
  // Switches the painter to `language` at `density`: a font cache of its own for them.
  void use(const std::string& language, int density) {
    fonts.reset();
    fonts.emplace(language, density, measuringFace);
    dpi = density;
  }
  HDC dc = nullptr;
  int dpi = 96;
  std::optional<ui::fontCache> fonts;
};

TEST_F(fitTest, everyWindowTextFitsItsBoxAtEachDensity) {
  int measured = 0;
  for (const char* language : languages)
    for (int density : densities) {
      use(language, density);
      for (const textOp& t : everyWindowText(language)) {
        ++measured;
        EXPECT_NE(fonts->fittingSize(dc, t), 0) << language << " at " << density << " DPI: '" << t.text << "' in "
                                                << t.width << " x " << t.height << " at (" << t.x << ", " << t.y << ")";
      }
    }
  EXPECT_GT(measured, 10 * 3 * 40);  // the enumeration reached every screen
}

int singleLineWidth(HDC dc, ui::fontCache& fonts, const std::string& text, int size) {
  HGDIOBJ old = SelectObject(dc, fonts.font(size, 400));
  std::wstring wide = platform::widen(text);
  RECT measured{0, 0, 10000, 0};
  DrawTextW(dc, wide.c_str(), -1, &measured, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  return measured.right;
}

// The model detail is measured without its ellipsis flag: with it, the measured width is the
// already shortened one and the text never shrinks.
TEST_F(fitTest, modelDetailShrinksBeforeItEndsInAnEllipsis) {
  use("en", 96);
  textOp detail{28, 416, 278, 24, 13, 400, ui::colours::muted, "", ui::textFormat::ellipsis};
  int box = ui::scaled(detail.width, dpi);
  std::string text = "Verifying";
  while (singleLineWidth(dc, *fonts, text, 13) <= box) text += " model";
  ASSERT_LE(singleLineWidth(dc, *fonts, text, 12), box) << "no text between the two sizes: '" << text << "'";
  detail.text = text;
  EXPECT_EQ(fonts->fittingSize(dc, detail), 12) << text;
  detail.text = text + text;
  EXPECT_EQ(fonts->fittingSize(dc, detail), 0);  // drawn at 12, ending in the ellipsis
}

TEST_F(fitTest, everyMenuItemAndTooltipFits) {
  for (const char* language : languages) {
    for (bool paused : {false, true})
      for (bool address : {false, true})
        EXPECT_LT(platform::widen(ui::trayTooltip(language, paused, address)).size(), ui::tooltipUnits) << language;
    for (int density : densities) {
      use(language, density);
      for (const std::string& text : everyMenuText(language)) {
        int width = menuTextWidth(dc, language, text, density);
        EXPECT_GT(width, 0) << text;
        EXPECT_LE(width, ui::scaled(ui::layoutSize::clientWidth, density))
            << language << " at " << density << ": '" << text << "'";
      }
    }
  }
}

}  // namespace
