#include "ui/controls.h"

#include <gtest/gtest.h>

#include "ui/model_feed.h"

using ui::buttonColoursFor;
using ui::buttonLabel;
using ui::compareModel;

namespace {

TEST(Controls, CaptionsFollowState) {
  ui::controlsView v;
  v.addressCount = 1;
  EXPECT_EQ(buttonLabel(1, v), "Show QR code");
  EXPECT_EQ(buttonLabel(2, v), "Pause input");
  EXPECT_EQ(buttonLabel(3, v), "Revoke all pairings");
  EXPECT_EQ(buttonLabel(4, v), "Refresh network");
  EXPECT_EQ(buttonLabel(5, v), "Choose model…");
  // Numbers just outside 1 to 5 give an empty caption instead of failing.
  EXPECT_EQ(buttonLabel(0, v), "");
  EXPECT_EQ(buttonLabel(6, v), "");

  v.phoneConnected = true;
  EXPECT_EQ(buttonLabel(1, v), "Pair another phone");
  v.pairingVisible = true;  // wins over connected
  EXPECT_EQ(buttonLabel(1, v), "Hide code");
  v.paused = true;
  EXPECT_EQ(buttonLabel(2, v), "Resume input");
  v.addressCount = 2;
  EXPECT_EQ(buttonLabel(4, v), "Switch network");
}

TEST(Controls, ModelCaptionAndEnabling) {
  struct row {
    std::optional<models::modelState> state;
    const char* caption;
    bool enabled;
  };
  const row rows[] = {
      {models::modelState::busy, "Transcribing…", false},
      {models::modelState::ready, "Manage models…", true},
      {models::modelState::failed, "Retry or switch…", true},
      {models::modelState::checking, "Verifying…", false},
      {models::modelState::downloading, "Cancel download", true},
      {models::modelState::absent, "Choose model…", true},
      {std::nullopt, "Choose model…", true},
  };
  for (const row& r : rows) {
    ui::controlsView v;
    v.modelState = r.state;
    EXPECT_EQ(buttonLabel(5, v), r.caption) << r.caption;
    EXPECT_EQ(ui::modelButtonEnabled(r.state), r.enabled) << r.caption;
  }
}

TEST(Controls, PairingButtonNeedsAddressAndNoPause) {
  ui::controlsView v;
  // A new view has no address, which alone keeps the button disabled; pausing disables it again
  // even with an address.
  EXPECT_FALSE(ui::pairingButtonEnabled(v));
  v.addressCount = 1;
  EXPECT_TRUE(ui::pairingButtonEnabled(v));
  v.paused = true;
  EXPECT_FALSE(ui::pairingButtonEnabled(v));
}

TEST(Controls, ColoursByLook) {
  ui::buttonColours normal = buttonColoursFor(1, 0, false, false);
  EXPECT_EQ(normal.corner, 0xEAF0FFu);  // button 1 sits on the card
  EXPECT_EQ(normal.ink, 0xFFFFFFu);
  EXPECT_EQ(normal.fill, 0x294FC2u);
  EXPECT_EQ(buttonColoursFor(1, 0, false, true).fill, 0x1D3B9Du);
  EXPECT_EQ(buttonColoursFor(1, ui::itemState::dark, false, true).fill, 0x171E30u);  // pressed beats hover
  EXPECT_EQ(buttonColoursFor(3, 0, false, true).fill, 0xFFEEEEu);
  EXPECT_EQ(buttonColoursFor(3, 0, false, false).ink, 0x9D3039u);
  EXPECT_EQ(buttonColoursFor(5, 0, false, false).ink, 0x294FC2u);
  EXPECT_EQ(buttonColoursFor(2, ui::itemState::dark, false, false).fill, 0xDCE2EFu);
  // Two ways lead to the disabled look: the item-state bit, which beats both dark and hover, and
  // the third argument with no bits set.
  for (auto disabled : {buttonColoursFor(1, ui::itemState::disabled | ui::itemState::dark, false, true),
                        buttonColoursFor(4, 0, true, false)}) {
    EXPECT_EQ(disabled.border, 0xDFE5F1u);
    EXPECT_EQ(disabled.fill, 0xDFE5F1u);
    EXPECT_EQ(disabled.ink, 0x57637Bu);
  }
}

TEST(Controls, ButtonLayoutDrawsFocusRing) {
  std::vector<ui::drawOp> plain = ui::buttonLayout(2, 246, 0, false, false, "Pause input");
  std::vector<ui::drawOp> focused = ui::buttonLayout(2, 246, ui::itemState::focus, false, false, "Pause input");
  EXPECT_EQ(plain.size(), 4u);
  // Focus adds two operations to the plain four. This has to be an assertion, because index 3 is
  // read next.
  ASSERT_EQ(focused.size(), 6u);
  const ui::boxOp& ring = std::get<ui::boxOp>(focused[3]);
  // The ring is inset 3 on each side: 246 − 2 × 3 = 240. The label is inset 8: 246 − 2 × 8 = 230.
  EXPECT_EQ(ring.width, 240);
  EXPECT_EQ(ring.fill, 0x171E30u);  // the text colour
  const ui::textOp& label = std::get<ui::textOp>(focused.back());
  EXPECT_EQ(label.width, 230);
  EXPECT_EQ(label.text, "Pause input");
  EXPECT_EQ(label.format, ui::textFormat::centred);
}

TEST(Controls, ModelChangeRepaintsRowOrCaption) {
  ui::modelSnapshot shown{{"Base", "ggml-base.bin", "u", "d", 1}, models::modelState::downloading, 41};
  ui::modelSnapshot now = shown;
  EXPECT_FALSE(compareModel(shown, now).changed);
  now.percent = 42;
  EXPECT_TRUE(compareModel(shown, now).changed);
  EXPECT_FALSE(compareModel(shown, now).captionChanged);
  now.state = models::modelState::checking;
  EXPECT_TRUE(compareModel(shown, now).captionChanged);
  // Starts again from the shown snapshot, so that the digest is the one difference.
  now = shown;
  now.source.digest = "other";
  EXPECT_TRUE(compareModel(shown, now).captionChanged);
}

}  // namespace
