#include "ui/controls.h"

#include "language/localization.h"
#include "models/model_state.h"

namespace ui {

namespace {

constexpr colour disabledBorder = 0xDFE5F1, disabledFill = 0xDFE5F1, disabledInk = 0x57637B;
constexpr colour neutralBorder = 0xB7C5DF, darkFill = 0xDCE2EF;

// Per button: corner background, text, border, normal, hovered and pressed fill.
struct palette {
  colour corner, ink, border, normal, hovered, dark;
};
constexpr palette primary{0xEAF0FF, 0xFFFFFF, 0x294FC2, 0x294FC2, 0x1D3B9D, 0x171E30};
constexpr palette pause{0xFFFFFF, 0x171E30, neutralBorder, 0xFFFFFF, 0xEAF0FF, darkFill};
constexpr palette danger{0xFFFFFF, 0x9D3039, neutralBorder, 0xFFFFFF, 0xFFEEEE, darkFill};
constexpr palette plain{0xFFFFFF, 0x294FC2, neutralBorder, 0xFFFFFF, 0xEAF0FF, darkFill};

const palette& paletteFor(int id) {
  switch (id) {
    case cmdPairing: return primary;
    case cmdPause: return pause;
    case cmdRevoke: return danger;
    default: return plain;
  }
}

std::string modelCaption(const controlsView& v) {
  const std::optional<models::modelState>& s = v.modelState;
  if (s == models::modelState::busy) return language::localized(v.language, "转写中…", "Transcribing…");
  if (s == models::modelState::ready) return language::localized(v.language, "管理模型…", "Manage models…");
  if (s == models::modelState::failed) return language::localized(v.language, "重试或切换模型…", "Retry or switch…");
  if (s == models::modelState::checking) return language::localized(v.language, "校验中…", "Verifying…");
  if (s == models::modelState::downloading) return language::localized(v.language, "取消下载", "Cancel download");
  return language::localized(v.language, "选择模型…", "Choose model…");
}

}  // namespace

std::string buttonLabel(int id, const controlsView& v) {
  switch (id) {
    case cmdPairing:
      if (v.pairingVisible) return language::localized(v.language, "隐藏二维码", "Hide code");
      if (v.phoneConnected) return language::localized(v.language, "配对其他手机", "Pair another phone");
      return language::localized(v.language, "显示配对码", "Show QR code");
    case cmdPause:
      return v.paused ? language::localized(v.language, "恢复接收", "Resume input")
                      : language::localized(v.language, "暂停接收", "Pause input");
    case cmdRevoke: return language::localized(v.language, "撤销所有配对", "Revoke all pairings");
    case cmdNetwork:
      return v.addressCount > 1 ? language::localized(v.language, "切换网络", "Switch network")
                                : language::localized(v.language, "刷新网络", "Refresh network");
    case cmdModel: return modelCaption(v);
    default: return {};
  }
}

bool pairingButtonEnabled(const controlsView& v) { return !v.paused && v.addressCount > 0; }

bool modelButtonEnabled(std::optional<models::modelState> state) {
  return state != models::modelState::busy && state != models::modelState::checking;
}

buttonColours buttonColoursFor(int id, unsigned state, bool windowDisabled, bool hovered) {
  const palette& p = paletteFor(id);
  if ((state & itemState::disabled) || windowDisabled) return {p.corner, disabledInk, disabledBorder, disabledFill};
  if (state & itemState::dark) return {p.corner, p.ink, p.border, p.dark};
  return {p.corner, p.ink, p.border, hovered ? p.hovered : p.normal};
}

std::vector<drawOp> buttonLayout(int id, int w, unsigned state, bool windowDisabled, bool hovered,
                                 const std::string& label) {
  buttonColours c = buttonColoursFor(id, state, windowDisabled, hovered);
  std::vector<drawOp> ops;
  ops.emplace_back(std::in_place_type<boxOp>, 0, 0, w, buttonHeight, 0, c.corner);
  ops.emplace_back(std::in_place_type<boxOp>, 0, 0, w, buttonHeight, 10, c.border);
  ops.emplace_back(std::in_place_type<boxOp>, 1, 1, w - 2, 42, 9, c.fill);
  if (state & itemState::focus) {
    ops.emplace_back(std::in_place_type<boxOp>, 3, 3, w - 6, 38, 8, c.ink);
    ops.emplace_back(std::in_place_type<boxOp>, 5, 5, w - 10, 34, 6, c.fill);
  }
  ops.emplace_back(std::in_place_type<textOp>, 8, 0, w - 16, buttonHeight, 15, 600, c.ink, label, textFormat::centred);
  return ops;
}

}  // namespace ui
