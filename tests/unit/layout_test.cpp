#include "ui/layout.h"

#include "ui/controls.h"

#include <gtest/gtest.h>

#include <string>

using ui::boxOp;
using ui::chooseDpi;
using ui::drawOp;
using ui::modelRowArea;
using ui::modelRowLayout;
using ui::qrOp;
using ui::scaled;
using ui::textOp;
using ui::windowLayout;
using ui::windowView;
using ui::workArea;

namespace {

// Keeps the drawing order and copies the operations, so the result stays valid when the list
// passed in is a temporary.
template <typename T>
std::vector<T> opsOf(const std::vector<drawOp>& ops) {
  std::vector<T> found;
  for (const drawOp& op : ops)
    if (const T* t = std::get_if<T>(&op)) found.push_back(*t);
  return found;
}

// Matches the exact position and returns the first hit, or null when no text starts there. The
// pointer leads into the given list and is valid only as long as that list is unchanged.
const textOp* textAt(const std::vector<drawOp>& ops, int x, int y) {
  for (const drawOp& op : ops)
    if (const textOp* t = std::get_if<textOp>(&op); t && t->x == x && t->y == y) return t;
  return nullptr;
}

// An address and payload with the remaining state at its defaults. The payload is the address, a
// bar and 44 characters, the length of 32 bytes in Base64.
windowView listening() {
  windowView v;
  v.address = "10.77.0.2";
  v.pairingPayload = "10.77.0.2|" + std::string(43, 'A') + "=";
  return v;
}

TEST(Layout, ScalesTheClientAreaAndIcon) {
  struct row {
    int dpi, width, height, icon;
  };
  for (row r : {row{96, 552, 562, 44}, row{120, 690, 703, 55}, row{144, 828, 843, 66}}) {
    EXPECT_EQ(scaled(ui::layoutSize::clientWidth, r.dpi), r.width) << r.dpi;
    EXPECT_EQ(scaled(ui::layoutSize::clientHeight, r.dpi), r.height) << r.dpi;
    EXPECT_EQ(scaled(ui::layoutSize::headerIcon, r.dpi), r.icon) << r.dpi;
  }
  EXPECT_EQ(ui::unscaled(scaled(246, 144), 144), 246);
  EXPECT_EQ(ui::unscaled(scaled(206, 120), 120), 206);
}

TEST(Layout, ChoosesDpiThatFitsTheWorkArea) {
  // At 114 DPI the client area is about 656 x 667, so the height of 728 is what limits it.
  EXPECT_EQ(chooseDpi(144, workArea{1366, 728}), 114);
  EXPECT_EQ(chooseDpi(96, workArea{800, 560}), 88);
  // This is the floor: at 84 DPI the client height is still 492, more than the 480 available, yet
  // the density goes no lower.
  EXPECT_EQ(chooseDpi(96, workArea{640, 480}), 84);
  EXPECT_EQ(chooseDpi(144, workArea{1920, 1080}), 144);
  EXPECT_EQ(chooseDpi(144, std::nullopt), 144);  // a failed work-area query keeps the density
  // A density of zero or less counts as unknown and becomes 96.
  EXPECT_EQ(chooseDpi(0, std::nullopt), 96);
  EXPECT_EQ(chooseDpi(-1, workArea{1920, 1080}), 96);
  EXPECT_EQ(chooseDpi(72, workArea{100, 100}), 72);  // never raised, only lowered to the floor
}

TEST(Layout, SizesAndCentresTheCodeByVersion) {
  // Lower-case letters force byte mode: 20, 35 and 56 bytes give versions 2, 3 and 4 at level M.
  struct row {
    std::size_t length;
    int count, module, left, top;
  };
  for (row r : {row{20, 33, 5, 330, 112}, row{35, 37, 5, 320, 102}, row{56, 41, 4, 330, 112}}) {
    std::optional<qrOp> code = ui::pairingQr(std::string(r.length, 'x'), 96);
    ASSERT_TRUE(code) << r.length;
    EXPECT_EQ(code->count, r.count);
    EXPECT_EQ(code->module, r.module);
    EXPECT_EQ(code->left, r.left);
    EXPECT_EQ(code->top, r.top);
    ASSERT_EQ(code->dark.size(), static_cast<std::size_t>(r.count * r.count));
  }
}

TEST(Layout, CodeHasQuietZoneFinderAndLevelM) {
  // 20 bytes would fit version 2 at level Q too; the level must stay M.
  std::optional<qrOp> code = ui::pairingQr(std::string(20, 'x'), 96);
  ASSERT_TRUE(code);
  int n = code->count;
  // Modules are stored row by row with the light margin included, so the symbol's own row 0 and
  // column 0 are at index 4.
  auto dark = [&](int row, int col) { return static_cast<bool>(code->dark[row * n + col]); };
  for (int k = 0; k < n; ++k) {
    // Scanners need this margin of four light modules. Each k tests one position along all four
    // sides, corners included.
    for (int q = 0; q < 4; ++q) {
      EXPECT_FALSE(dark(q, k));
      EXPECT_FALSE(dark(n - 1 - q, k));
      EXPECT_FALSE(dark(k, q));
      EXPECT_FALSE(dark(k, n - 1 - q));
    }
  }
  EXPECT_TRUE(dark(4, 4));   // finder pattern corner
  EXPECT_FALSE(dark(5, 5));  // its light ring
  EXPECT_TRUE(dark(6, 6));   // its centre
  // Format bits 14 and 13 (row 8, columns 0 and 1 of the symbol): M reads dark, light.
  EXPECT_TRUE(dark(12, 4));
  EXPECT_FALSE(dark(12, 5));
}

TEST(Layout, PairingPayloadIsAlwaysVersion4) {
  for (const char* address : {"10.0.0.7", "192.168.100.200"}) {
    // The two payloads have 53 and 60 bytes. Version 3 holds 42 bytes at level M and version 4
    // holds 62, so a short and a long address give the same size and the code does not change with
    // the network.
    std::optional<qrOp> code = ui::pairingQr(std::string(address) + "|" + std::string(43, 'k') + "=", 144);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->count, 41);
    EXPECT_EQ(code->module, scaled(192, 144) / 41);
  }
}

TEST(Layout, StatusScreenFirstMatchWins) {
  struct row {
    bool paused, offline, pairing, connected;
    const char *chip, *title;
    ui::colour back, ink;
  };
  const row rows[] = {
      {true, true, true, true, "Paused", "Input paused", 0xFFF1D7, 0x8B4707},
      {false, true, false, true, "Offline", "Join a network", 0xFFF1D7, 0x8B4707},
      {false, false, true, true, "Listening", "Scan to pair", 0xEAF0FF, 0x294FC2},
      {false, false, false, true, "Connected", "Ready to dictate", 0xE2F7EF, 0x00725B},
      {false, false, false, false, "Listening", "Pair your phone", 0xEAF0FF, 0x294FC2},
  };
  for (const row& r : rows) {
    windowView v = listening();
    v.paused = r.paused;
    if (r.offline) v.address.clear();
    v.pairingVisible = r.pairing;
    v.phoneConnected = r.connected;
    ui::statusScreen s = ui::statusFor(v);
    EXPECT_EQ(s.chip, r.chip);
    EXPECT_EQ(s.title, r.title);
    EXPECT_EQ(s.chipBack, r.back);
    EXPECT_EQ(s.chipInk, r.ink);
    EXPECT_FALSE(s.body.empty());
  }
}

TEST(Layout, CardShowsCodeOnlyWhilePairingVisible) {
  windowView v = listening();
  std::vector<drawOp> plain = windowLayout(v, 96);
  EXPECT_TRUE(opsOf<qrOp>(plain).empty());
  EXPECT_EQ(opsOf<ui::iconOp>(plain).size(), 2u);  // header and phone screen

  v.pairingVisible = true;
  v.paused = true;  // the chip says paused, the right half still follows the flag
  std::vector<drawOp> shown = windowLayout(v, 96);
  ASSERT_EQ(opsOf<qrOp>(shown).size(), 1u);
  // The code takes the place of the phone icon, so only the header's icon remains.
  EXPECT_EQ(opsOf<ui::iconOp>(shown).size(), 1u);
  EXPECT_EQ(textAt(shown, 421, 23)->text, "Paused");
  EXPECT_EQ(textAt(shown, 28, 340)->text, "10.77.0.2");
}

TEST(Layout, AddressAndFooterFollowState) {
  windowView v;
  std::vector<drawOp> ops = windowLayout(v, 96);
  EXPECT_EQ(textAt(ops, 28, 340)->text, "Not available");
  EXPECT_EQ(textAt(ops, 16, 522)->text, "Tray unavailable. Keep this window open.");
  v.trayAdded = true;
  ops = windowLayout(v, 96);
  EXPECT_EQ(textAt(ops, 16, 522)->text, "Close to keep running in the tray. Right-click the tray icon to quit.");
  EXPECT_EQ(textAt(ops, 16, 522)->format, ui::textFormat::centred);
  // The microphone dictation's notice takes the footer's place, in the accent while recording.
  v.dictationNotice = "Recording… release Ctrl+Alt+Space to stop.";
  v.recording = true;
  ops = windowLayout(v, 96);
  EXPECT_EQ(textAt(ops, 16, 522), nullptr);
  ASSERT_NE(textAt(ops, 16, 518), nullptr);
  EXPECT_EQ(textAt(ops, 16, 518)->text, v.dictationNotice);
  EXPECT_EQ(textAt(ops, 16, 518)->ink, ui::colours::accent);
}

// A text drawn under a button is hidden by it: no text box of any screen meets a button.
TEST(Layout, NoTextRunsUnderAButton) {
  std::vector<windowView> views(5, listening());
  views[1].pairingVisible = true;
  views[2].modelState = models::modelState::downloading;
  views[3].trayAdded = true;
  views[4].dictationNotice = "The microphone was disconnected, so the recording was cut. Typed into notepad.";
  for (const windowView& v : views)
    for (const textOp& t : opsOf<textOp>(windowLayout(v, 96)))
      for (const ui::buttonPlace& b : ui::buttonTable) {
        bool apart =
            t.x + t.width <= b.x || b.x + b.width <= t.x || t.y + t.height <= b.y || b.y + ui::buttonHeight <= t.y;
        EXPECT_TRUE(apart) << "'" << t.text << "' at " << t.x << "," << t.y << " meets button " << b.id;
      }
}

TEST(Layout, ModelRowByState) {
  struct row {
    std::optional<models::modelState> state;
    models::modelFailure reason;
    const char *title, *detail;
    ui::colour ink;
  };
  const row rows[] = {
      {std::nullopt, models::modelFailure::none, "Whisper Base / Large V3 Turbo", "Choose a model · 148 MB or 574 MB",
       0x57637B},
      {models::modelState::absent, models::modelFailure::none, "Whisper Base / Large V3 Turbo",
       "Choose a model · 148 MB or 574 MB", 0x57637B},
      {models::modelState::checking, models::modelFailure::none, "Whisper Base", "Verifying model…", 0x57637B},
      {models::modelState::ready, models::modelFailure::none, "Whisper Base", "Ready · Select Whisper on your phone",
       0x00725B},
      {models::modelState::busy, models::modelFailure::none, "Whisper Base", "Transcribing on this PC…", 0x294FC2},
      {models::modelState::failed, models::modelFailure::disk, "Whisper Base", "Check disk space and permissions.",
       0x9D3039},
      {models::modelState::failed, models::modelFailure::load, "Whisper Base", "Load failed. Check available memory.",
       0x9D3039},
      {models::modelState::failed, models::modelFailure::network, "Whisper Base", "Connection failed. Try HF-Mirror.",
       0x9D3039},
      {models::modelState::failed, models::modelFailure::checksum, "Whisper Base",
       "Verification failed. Switch sources.", 0x9D3039},
      {models::modelState::failed, models::modelFailure::none, "Whisper Base", "Check the network and disk space.",
       0x9D3039},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const row& r = rows[i];
    windowView v;
    v.model.name = "Base";
    v.modelState = r.state;
    v.failureReason = r.reason;
    ui::modelRowText t = ui::modelRowFor(v);
    EXPECT_EQ(t.title, r.title) << "row " << i;
    EXPECT_EQ(t.detail, r.detail) << "row " << i;
    EXPECT_EQ(t.detailInk, r.ink) << "row " << i;
    EXPECT_TRUE(opsOf<boxOp>(modelRowLayout(v)).empty()) << "no progress bar outside downloads";
  }
}

// The numbers come from the catalog and the pairing timer; each translation keeps its own unit.
TEST(Layout, FilledTextsReadAsWrittenInEachLanguage) {
  struct row {
    const char* language;
    const char *choose, *pairing;
  };
  const row rows[] = {
      {"en", "Choose a model · 148 MB or 574 MB",
       "Scan with the app. Keep this code private. It hides automatically after 60 seconds."},
      {"zh", "选择离线模型 · 148 MB 或 574 MB", "打开手机上的羽驿扫码。\n配对码将在 60 秒后隐藏，请勿分享。"},
      {"ko", "모델 선택 · 148MB 또는 574MB", "앱으로 스캔하세요. 코드를 공유하지 마세요. 60초 후 숨겨집니다."},
      {"fr", "Choisissez un modèle · 148 Mo ou 574 Mo",
       "Scannez avec l’appli. Ne partagez pas le code. Il disparaît après 60 s."},
  };
  for (const row& r : rows) {
    windowView v = listening();
    v.language = r.language;
    EXPECT_EQ(ui::modelRowFor(v).detail, r.choose) << r.language;
    v.pairingVisible = true;
    EXPECT_EQ(ui::statusFor(v).body, r.pairing) << r.language;
  }
}

TEST(Layout, DownloadShowsPercentSizeAndBar) {
  windowView v;
  // Sizes are shown in decimal megabytes: 574041195 / 1000000 gives 574, while dividing by 1048576
  // would give 547.
  v.model = {"Large V3 Turbo", "ggml-large-v3-turbo-q5_0.bin", "", "", 574041195};
  v.modelState = models::modelState::downloading;
  v.modelPercent = 7;
  EXPECT_EQ(ui::modelRowFor(v).detail, "Downloading 7%  /  574 MB");
  std::vector<boxOp> bars = opsOf<boxOp>(modelRowLayout(v));
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_EQ(bars[0].width, 264);
  EXPECT_EQ(bars[0].fill, 0xDCE2EFu);
  // The filled part is cut to whole units: 264 x 7 / 100 = 18.48 gives 18. It comes second in the
  // list so that it is drawn over the track.
  EXPECT_EQ(bars[1].width, 18);
  EXPECT_EQ(bars[1].fill, 0x294FC2u);

  v.modelPercent = 0;  // only the track
  // At zero the filled box is left out altogether, not added with a width of 0.
  EXPECT_EQ(opsOf<boxOp>(modelRowLayout(v)).size(), 1u);
  v.modelPercent = 100;
  EXPECT_EQ(opsOf<boxOp>(modelRowLayout(v))[1].width, 264);
  // The row stays inside the area that a model change repaints.
  for (const drawOp& op : modelRowLayout(v)) {
    // Right and bottom may be reached but not passed. Anything drawn outside would not be
    // refreshed when only this area is repainted, leaving stale pixels.
    auto inside = [](int x, int y, int w, int h) {
      return x >= modelRowArea.left && y >= modelRowArea.top && x + w <= modelRowArea.right &&
             y + h <= modelRowArea.bottom;
    };
    if (auto* b = std::get_if<boxOp>(&op)) {
      EXPECT_TRUE(inside(b->x, b->y, b->width, b->height));
    }
    if (auto* t = std::get_if<textOp>(&op)) {
      EXPECT_TRUE(inside(t->x, t->y, t->width, t->height));
    }
  }
}

}  // namespace
