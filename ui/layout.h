#pragma once
// The main window's drawing as data: which boxes, texts, icons and QR modules go where, computed
// from a snapshot of the window's state. Positions and sizes are in 96-DPI layout units unless a
// field says pixels; the painter scales them with `scaled`. Pure functions, safe on any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "models/catalog.h"
#include "models/model_state.h"

namespace ui {

// A colour written 0xRRGGBB.
using colour = std::uint32_t;

namespace colours {
constexpr colour white = 0xFFFFFF;
constexpr colour ink = 0x171E30;       // titles, address, outlines
constexpr colour muted = 0x57637B;     // subtitle, body, labels, footer, neutral detail
constexpr colour card = 0xEAF0FF;      // card, listening chip, phone panel
constexpr colour accent = 0x294FC2;    // listening chip text, laptop screen, progress
constexpr colour warnBack = 0xFFF1D7;  // paused or offline chip
constexpr colour warnText = 0x8B4707;
constexpr colour okBack = 0xE2F7EF;  // connected chip
constexpr colour okText = 0x00725B;  // connected chip text, ready detail
constexpr colour line = 0xDCE2EF;    // separators, progress track
constexpr colour soundBar = 0xEAF1FF;
constexpr colour failure = 0x9D3039;
constexpr colour black = 0x000000;  // QR modules
}  // namespace colours

// Text formats: DrawTextExW flags.
namespace textFormat {
constexpr unsigned topLeft = 0;
constexpr unsigned singleLine = 0x20;
constexpr unsigned wordBreak = 0x10;
constexpr unsigned centredLines = 0x11;  // DT_CENTER | DT_WORDBREAK
constexpr unsigned centred = 0x25;       // DT_CENTER | DT_VCENTER | DT_SINGLELINE
constexpr unsigned ellipsis = 0x8020;    // DT_SINGLELINE | DT_END_ELLIPSIS
}  // namespace textFormat

// Layout geometry shared by the window and its painter.
namespace layoutSize {
constexpr int clientWidth = 552;
constexpr int clientHeight = 562;
constexpr int fitWidth = 572;  // the area that must fit the work area
constexpr int fitHeight = 610;
constexpr int minimumDpi = 84;
constexpr int headerIcon = 44;
constexpr int textShrinkFloor = 12;  // text shrinks down to this size and no further
}  // namespace layoutSize

// The model row, which alone is repainted when only the model state changes.
struct unitRect {
  int left, top, right, bottom;
};
constexpr unitRect modelRowArea{24, 378, 528, 456};
// The footer, which alone is repainted when the dictation's notice changes.
constexpr unitRect footerArea{16, 516, 536, 560};

// S(v) = (v * dpi + 48) / 96, integer division.
int scaled(int value, int dpi);
// The inverse used for button widths: (pixels * 96 + dpi / 2) / dpi.
int unscaled(int pixels, int dpi);

// The work area of the screen in pixels, when the query succeeded.
struct workArea {
  int width = 0;
  int height = 0;
};
// The screen density lowered until 572 x 610 units fit the work area, but not below 84.
// A density of 0 or less counts as 96.
int chooseDpi(int screenDpi, std::optional<workArea> area);

// Operations on a canvas. Box and text coordinates are layout units.
struct boxOp {
  int x, y, width, height, radius;
  colour fill;
};
struct textOp {
  int x, y, width, height, size, weight;
  colour ink;
  std::string text;  // UTF-8
  unsigned format;
};
// The application icon, `size` units square.
struct iconOp {
  int x, y, size;
};
// QR modules in pixels: each dark module at row i, column j fills the `module`-pixel square at
// (left + module * j, top + module * i). `dark` is row-major, `count` x `count`, quiet zone
// included.
struct qrOp {
  int left, top, module, count;
  std::vector<bool> dark;
};
using drawOp = std::variant<boxOp, textOp, iconOp, qrOp>;

// Everything the window's drawing depends on; the window fills it from its desktop.
struct windowView {
  std::string language = "en";
  bool paused = false;
  bool pairingVisible = false;
  bool phoneConnected = false;
  bool trayAdded = false;
  std::string address;         // the address at `addressIndex`; empty when there is none
  std::string pairingPayload;  // "address|base64 key"; read only while `pairingVisible`
  models::modelSource model;
  std::optional<models::modelState> modelState;  // none before the window's first model sync
  int modelPercent = 0;
  models::modelFailure failureReason = models::modelFailure::none;  // the manager's, read at paint time
  std::string dictationNotice;  // the microphone dictation's latest word; empty: the usual footer
  bool recording = false;       // the microphone records
};

// The status the chip and the card explain, first match: paused, offline, pairing, connected,
// listening.
struct statusScreen {
  std::string chip, title, body;
  colour chipBack, chipInk;
};
statusScreen statusFor(const windowView& view);

// The model row's two lines and the detail's colour.
struct modelRowText {
  std::string title, detail;
  colour detailInk;
};
modelRowText modelRowFor(const windowView& view);

// The QR code of `payload` (level M, smallest version, 4-module quiet zone) sized and centred in
// the card at `dpi`; none when encoding fails.
std::optional<qrOp> pairingQr(const std::string& payload, int dpi);

// The whole client area, in painting order.
std::vector<drawOp> windowLayout(const windowView& view, int dpi);
// The model row alone (title, detail, progress bar).
std::vector<drawOp> modelRowLayout(const windowView& view);

}  // namespace ui
