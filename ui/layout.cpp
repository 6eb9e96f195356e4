#include "ui/layout.h"

#include <array>
#include <exception>

#include "language/localization.h"
#include "models/catalog.h"
#include "models/model_state.h"
#include "qrcodegen.hpp"
#include "ui/window_messages.h"

namespace ui {

namespace {

constexpr int baseDpi = 96;

// Card geometry: the QR code sits on a white tile centred on (412, 194) in a 192-unit square.
constexpr int qrTileX = 312, qrTileY = 94, qrTileSize = 200, qrTileRadius = 12;
constexpr int qrCentreX = 412, qrCentreY = 194, qrSpan = 192;
constexpr int qrQuietZone = 4;

// Model row. Its two text lines end where the detail line always did, 4 units before the model
// button (x 310), so the title is never drawn under the button.
constexpr int progressX = 28, progressY = 444, progressWidth = 264, progressHeight = 4;
constexpr int modelTextX = 28, modelTextWidth = 278;
constexpr const char* modelTitlePrefix = "Whisper ";
constexpr const char* quantizationSeparator = " · ";  // "Large V3 Turbo · Q5_0"
constexpr const char* alternativesSeparator = " / ";

// Sound bars drawn on the laptop screen.
constexpr std::array<int, 9> soundBarHeights{12, 26, 42, 24, 52, 34, 18, 28, 12};

std::string tr(const windowView& view, const char* chinese, const char* english) {
  return language::localized(view.language, chinese, english);
}

statusScreen pausedScreen(const windowView& v) {
  return {tr(v, "已暂停", "Paused"), tr(v, "接收已暂停", "Input paused"),
          tr(v, "配对信息已保留。恢复接收后，手机可继续发送文字和快捷键。",
             "Your pairings are saved. Resume input to receive text and shortcuts again."),
          colours::warnBack, colours::warnText};
}

statusScreen offlineScreen(const windowView& v) {
  return {tr(v, "无局域网", "Offline"), tr(v, "连接局域网", "Join a network"),
          tr(v, "未找到可用的局域网地址。连接 Wi-Fi 或网线后，点击「刷新网络」。",
             "No private IPv4 address found. Connect to Wi-Fi or Ethernet, then refresh."),
          colours::warnBack, colours::warnText};
}

statusScreen pairingScreen(const windowView& v) {
  return {tr(v, "等待连接", "Listening"), tr(v, "扫码配对", "Scan to pair"),
          language::filled(tr(v, "打开手机上的羽驿扫码。\n配对码将在 %s 秒后隐藏，请勿分享。",
                              "Scan with the app. Keep this code private. It hides automatically after %s seconds."),
                           {std::to_string(pairingTimerSeconds)}),
          colours::card, colours::accent};
}

statusScreen connectedScreen(const windowView& v) {
  return {tr(v, "手机在线", "Connected"), tr(v, "开始语音输入", "Ready to dictate"),
          tr(v, "在电脑上点一下输入框，在手机上按住说话。松开后检查文字，再点发送。",
             "Focus a text field on this PC. Hold to talk on your phone, then review the text before sending."),
          colours::okBack, colours::okText};
}

statusScreen listeningScreen(const windowView& v) {
  return {tr(v, "等待连接", "Listening"), tr(v, "连接你的手机", "Pair your phone"),
          tr(v, "手机和电脑连上同一 Wi-Fi。\n在手机上点「配对电脑」扫码。",
             "Join the same Wi-Fi. Open Tallowick Mobile on your phone and tap Pair computer."),
          colours::card, colours::accent};
}

std::string failureDetail(const windowView& v) {
  const models::modelFailure reason = v.failureReason;
  if (reason == models::modelFailure::disk)
    return tr(v, "请检查磁盘空间和写入权限", "Check disk space and permissions.");
  if (reason == models::modelFailure::load)
    return tr(v, "加载失败，请检查可用内存", "Load failed. Check available memory.");
  if (reason == models::modelFailure::network)
    return tr(v, "连接失败，请换源或试用 HF-Mirror", "Connection failed. Try HF-Mirror.");
  if (reason == models::modelFailure::checksum)
    return tr(v, "校验失败，请切换下载源", "Verification failed. Switch sources.");
  return tr(v, "下载或校验失败，请检查网络与磁盘", "Check the network and disk space.");
}

std::string downloadDetail(const windowView& v) {
  return tr(v, "正在下载 ", "Downloading ") + std::to_string(v.modelPercent) + "%  /  " + v.model.sizeLabel();
}

// The row's title before a model is chosen: every catalog model, without its quantization.
std::string modelTitleAbsent() {
  std::string title = modelTitlePrefix;
  for (const models::modelSource& entry : models::catalog()) {
    if (title != modelTitlePrefix) title += alternativesSeparator;
    title += entry.name.substr(0, entry.name.find(quantizationSeparator));
  }
  return title;
}

// "Choose a model · 148 MB or 574 MB": the catalog's two sizes.
std::string chooseModelDetail(const windowView& v) {
  const std::vector<models::modelSource>& entries = models::catalog();
  std::string text = tr(v, "选择离线模型 · %s MB 或 %s MB", "Choose a model · %s MB or %s MB");
  if (entries.size() < 2) return text;
  return language::filled(std::move(text),
                          {std::to_string(entries[0].megabytes()), std::to_string(entries[1].megabytes())});
}

void header(const windowView& v, std::vector<drawOp>& ops) {
  ops.emplace_back(std::in_place_type<iconOp>, 24, 19, layoutSize::headerIcon);
  ops.emplace_back(std::in_place_type<textOp>, 80, 16, 310, 28, 20, 700, colours::ink,
                   tr(v, "羽驿", "Tallowick Mobile"), textFormat::topLeft);
  ops.emplace_back(std::in_place_type<textOp>, 80, 44, 310, 23, 13, 400, colours::muted,
                   tr(v, "Tallowick Mobile  /  Windows 接收端", "Windows receiver"), textFormat::topLeft);
}

void chipAndCard(const statusScreen& s, std::vector<drawOp>& ops) {
  ops.emplace_back(std::in_place_type<boxOp>, 396, 23, 132, 36, 18, s.chipBack);
  ops.emplace_back(std::in_place_type<boxOp>, 410, 37, 9, 9, 5, s.chipInk);
  ops.emplace_back(std::in_place_type<textOp>, 421, 23, 98, 36, 14, 600, s.chipInk, s.chip, textFormat::centred);
  ops.emplace_back(std::in_place_type<boxOp>, 24, 82, 504, 224, 18, colours::card);
  ops.emplace_back(std::in_place_type<textOp>, 48, 107, 260, 42, 25, 700, colours::ink, s.title,
                   textFormat::singleLine);
  ops.emplace_back(std::in_place_type<textOp>, 48, 154, 250, 80, 15, 400, colours::muted, s.body,
                   textFormat::wordBreak);
}

void illustration(std::vector<drawOp>& ops) {
  ops.emplace_back(std::in_place_type<boxOp>, 334, 130, 152, 100, 10, colours::ink);   // laptop frame
  ops.emplace_back(std::in_place_type<boxOp>, 339, 135, 142, 90, 6, colours::accent);  // screen
  ops.emplace_back(std::in_place_type<boxOp>, 399, 230, 22, 15, 0, colours::ink);      // neck
  ops.emplace_back(std::in_place_type<boxOp>, 378, 244, 64, 5, 2, colours::ink);       // foot
  for (int i = 0; i < static_cast<int>(soundBarHeights.size()); ++i) {
    int h = soundBarHeights[i];
    ops.emplace_back(std::in_place_type<boxOp>, 366 + 10 * i, 180 - h / 2, 5, h, 3, colours::soundBar);
  }
  ops.emplace_back(std::in_place_type<boxOp>, 452, 166, 54, 100, 10, colours::ink);  // phone body
  ops.emplace_back(std::in_place_type<boxOp>, 456, 170, 46, 92, 7, colours::white);  // phone screen
  ops.emplace_back(std::in_place_type<boxOp>, 472, 173, 14, 3, 2, colours::ink);     // earpiece
  ops.emplace_back(std::in_place_type<boxOp>, 462, 223, 34, 30, 6, colours::card);   // panel
  ops.emplace_back(std::in_place_type<iconOp>, 465, 186, 28);
  for (int i = 0; i < 3; ++i)
    ops.emplace_back(std::in_place_type<boxOp>, 468, 230 + 7 * i, 22 - 4 * i, 3, 1, colours::accent);
}

void pairingCode(const windowView& v, int dpi, std::vector<drawOp>& ops) {
  std::optional<qrOp> code = pairingQr(v.pairingPayload, dpi);
  if (!code) return;  // the card stays plain
  ops.emplace_back(std::in_place_type<boxOp>, qrTileX, qrTileY, qrTileSize, qrTileSize, qrTileRadius, colours::white);
  ops.emplace_back(std::in_place_type<qrOp>, std::move(*code));
}

void addressLines(const windowView& v, std::vector<drawOp>& ops) {
  ops.emplace_back(std::in_place_type<textOp>, 28, 320, 300, 22, 13, 400, colours::muted,
                   tr(v, "本机局域网地址", "Local IPv4 address"), textFormat::topLeft);
  std::string value = v.address.empty() ? tr(v, "暂无地址", "Not available") : v.address;
  ops.emplace_back(std::in_place_type<textOp>, 28, 340, 300, 30, 18, 600, colours::ink, value, textFormat::topLeft);
}

void footer(const windowView& v, std::vector<drawOp>& ops) {
  if (!v.dictationNotice.empty()) {
    ops.emplace_back(std::in_place_type<boxOp>, footerArea.left, footerArea.top, footerArea.right - footerArea.left,
                     footerArea.bottom - footerArea.top, 0, colours::white);
    ops.emplace_back(std::in_place_type<textOp>, 16, 518, 520, 40, 13, v.recording ? 600 : 400,
                     v.recording ? colours::accent : colours::ink, v.dictationNotice, textFormat::centredLines);
    return;
  }
  std::string text = v.trayAdded ? tr(v, "关闭窗口后仍在托盘运行。右键托盘图标可退出。",
                                      "Close to keep running in the tray. Right-click the tray icon to quit.")
                                 : tr(v, "托盘暂不可用，请保留此窗口。", "Tray unavailable. Keep this window open.");
  ops.emplace_back(std::in_place_type<textOp>, 16, 522, 520, 30, 13, 400, colours::muted, text, textFormat::centred);
}

}  // namespace

int scaled(int value, int dpi) { return (value * dpi + baseDpi / 2) / baseDpi; }

int unscaled(int pixels, int dpi) { return (pixels * baseDpi + dpi / 2) / dpi; }

int chooseDpi(int screenDpi, std::optional<workArea> area) {
  int chosen = screenDpi > 0 ? screenDpi : baseDpi;
  if (!area) return chosen;
  while (chosen > layoutSize::minimumDpi &&
         (area->height < scaled(layoutSize::fitHeight, chosen) || area->width < scaled(layoutSize::fitWidth, chosen)))
    --chosen;
  return chosen;
}

statusScreen statusFor(const windowView& view) {
  if (view.paused) return pausedScreen(view);
  if (view.address.empty()) return offlineScreen(view);
  if (view.pairingVisible) return pairingScreen(view);
  if (view.phoneConnected) return connectedScreen(view);
  return listeningScreen(view);
}

modelRowText modelRowFor(const windowView& view) {
  const std::optional<models::modelState>& state = view.modelState;
  modelRowText row;
  row.title = (!state || state == models::modelState::absent) ? modelTitleAbsent() : modelTitlePrefix + view.model.name;
  row.detailInk = colours::muted;
  if (state == models::modelState::downloading) {
    row.detail = downloadDetail(view);
  } else if (state == models::modelState::checking) {
    row.detail = tr(view, "正在校验模型…", "Verifying model…");
  } else if (state == models::modelState::ready) {
    row.detail = tr(view, "已就绪 · 可在手机上选择电脑转写", "Ready · Select Whisper on your phone");
    row.detailInk = colours::okText;
  } else if (state == models::modelState::busy) {
    row.detail = tr(view, "正在本机转写语音…", "Transcribing on this PC…");
    row.detailInk = colours::accent;
  } else if (state == models::modelState::failed) {
    row.detail = failureDetail(view);
    row.detailInk = colours::failure;
  } else {
    row.detail = chooseModelDetail(view);
  }
  return row;
}

std::optional<qrOp> pairingQr(const std::string& payload, int dpi) {
  using qrcodegen::QrCode;
  std::optional<QrCode> code;
  try {
    // Level M exactly: the encoder must not raise the level even where the version has room.
    code = QrCode::encodeSegments(qrcodegen::QrSegment::makeSegments(payload.c_str()), QrCode::Ecc::MEDIUM,
                                  QrCode::MIN_VERSION, QrCode::MAX_VERSION, -1, false);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  qrOp op;
  int inner = code->getSize();
  op.count = inner + 2 * qrQuietZone;
  op.module = scaled(qrSpan, dpi) / op.count;
  op.left = scaled(qrCentreX, dpi) - op.count * op.module / 2;
  op.top = scaled(qrCentreY, dpi) - op.count * op.module / 2;
  op.dark.assign(static_cast<size_t>(op.count) * op.count, false);
  for (int i = 0; i < inner; ++i)
    for (int j = 0; j < inner; ++j)
      op.dark[static_cast<size_t>(i + qrQuietZone) * op.count + j + qrQuietZone] = code->getModule(j, i);
  return op;
}

std::vector<drawOp> modelRowLayout(const windowView& view) {
  std::vector<drawOp> ops;
  modelRowText row = modelRowFor(view);
  if (view.modelState == models::modelState::downloading) {
    ops.emplace_back(std::in_place_type<boxOp>, progressX, progressY, progressWidth, progressHeight, 2, colours::line);
    if (view.modelPercent > 0)
      ops.emplace_back(std::in_place_type<boxOp>, progressX, progressY, view.modelPercent * progressWidth / 100,
                       progressHeight, 2, colours::accent);
  }
  ops.emplace_back(std::in_place_type<textOp>, modelTextX, 389, modelTextWidth, 26, 17, 600, colours::ink, row.title,
                   textFormat::singleLine);
  ops.emplace_back(std::in_place_type<textOp>, modelTextX, 416, modelTextWidth, 24, 13, 400, row.detailInk, row.detail,
                   textFormat::ellipsis);
  return ops;
}

std::vector<drawOp> windowLayout(const windowView& view, int dpi) {
  std::vector<drawOp> ops;
  ops.emplace_back(std::in_place_type<boxOp>, 0, 0, layoutSize::clientWidth, layoutSize::clientHeight, 0,
                   colours::white);
  header(view, ops);
  chipAndCard(statusFor(view), ops);
  if (view.pairingVisible) pairingCode(view, dpi, ops);
  else illustration(ops);
  addressLines(view, ops);
  ops.emplace_back(std::in_place_type<boxOp>, 24, 376, 504, 1, 0, colours::line);
  std::vector<drawOp> row = modelRowLayout(view);
  ops.insert(ops.end(), std::make_move_iterator(row.begin()), std::make_move_iterator(row.end()));
  ops.emplace_back(std::in_place_type<boxOp>, 24, 456, 504, 1, 0, colours::line);
  footer(view, ops);
  return ops;
}

}  // namespace ui
