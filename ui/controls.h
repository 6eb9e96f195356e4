#pragma once
// The five owner-drawn buttons as data: ids and places, captions, enabling and colours, and the
// boxes and label that paint one button. Pure functions, safe on any thread.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ui/layout.h"

namespace ui {

// Button and command ids. Commands 2 and 3 also arrive from the tray menu.
constexpr int cmdPairing = 1;
constexpr int cmdPause = 2;
constexpr int cmdRevoke = 3;
constexpr int cmdNetwork = 4;
constexpr int cmdModel = 5;

// One button's place in layout units; every button is 44 units high.
struct buttonPlace {
  int id, x, y, width;
};
constexpr int buttonHeight = 44;
// Creation order, which is also the Tab order.
constexpr std::array<buttonPlace, 5> buttonTable{{
    {cmdPairing, 48, 238, 206},
    {cmdNetwork, 354, 322, 174},
    {cmdModel, 310, 394, 218},
    {cmdPause, 24, 470, 246},
    {cmdRevoke, 282, 470, 246},
}};

// What the captions and enabling depend on.
struct controlsView {
  std::string language = "en";
  bool paused = false;
  bool pairingVisible = false;
  bool phoneConnected = false;
  std::size_t addressCount = 0;
  std::optional<models::modelState> modelState;  // none before the window's first model sync
};

// The caption of button `id`; empty for ids outside 1 to 5.
std::string buttonLabel(int id, const controlsView& view);
// Button 1: not paused and an address exists.
bool pairingButtonEnabled(const controlsView& view);
// Button 5: not while a transcription or a check runs.
bool modelButtonEnabled(std::optional<models::modelState> modelState);

// Owner-draw item state bits.
namespace itemState {
constexpr unsigned disabled = 0x0004;  // ODS_DISABLED
constexpr unsigned focus = 0x0010;     // ODS_FOCUS
constexpr unsigned dark = 0x0001;      // ODS_SELECTED: pressed
}  // namespace itemState

struct buttonColours {
  colour corner, ink, border, fill;
};
// `state` holds the item state bits; `windowDisabled` and `hovered` come from the button window.
buttonColours buttonColoursFor(int id, unsigned state, bool windowDisabled, bool hovered);

// The boxes and label of one button `width` units wide, in painting order.
std::vector<drawOp> buttonLayout(int id, int width, unsigned state, bool windowDisabled, bool hovered,
                                 const std::string& label);

}  // namespace ui
