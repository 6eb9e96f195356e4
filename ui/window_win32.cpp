// The main window: its procedure, the five owner-drawn buttons, the command handlers' Win32
// side and the model mirror.
#include "ui/main_window_win32.h"

#include "models/model_state.h"
#include "platform/utf16.h"
#include "ui/commands.h"
#include "ui/controls.h"
#include "ui/hotkey_win32.h"
#include "ui/icons_win32.h"
#include "ui/message_box_win32.h"
#include "ui/model_feed.h"
#include "ui/painter_win32.h"

namespace ui {

// The buttons' item states are the owner-draw bits, written out in controls.h for the portable code.
static_assert(itemState::disabled == ODS_DISABLED);
static_assert(itemState::focus == ODS_FOCUS);
static_assert(itemState::dark == ODS_SELECTED);

namespace {

constexpr DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

void caption(HWND window, const std::string& text) { SetWindowTextW(window, platform::widen(text).c_str()); }

controlsView currentControls(const windowState& state, const std::string& language) {
  receiverView& receiver = state.receiver;
  controlsView v;
  v.language = language;
  v.paused = receiver.inputPaused();
  v.pairingVisible = state.pairingVisible;
  v.phoneConnected = receiver.phoneIsConnected();
  v.addressCount = receiver.addressCount();
  v.modelState = state.shownModelState;
  return v;
}

// The state the drawing depends on.
windowView currentView(const windowState& state, const std::string& language) {
  receiverView& receiver = state.receiver;
  windowView v;
  v.language = language;
  v.paused = receiver.inputPaused();
  v.pairingVisible = state.pairingVisible;
  v.phoneConnected = receiver.phoneIsConnected();
  v.trayAdded = state.trayAdded;
  v.address = receiver.currentAddress();
  if (state.pairingVisible) v.pairingPayload = receiver.currentPayload();
  v.model = state.shownModel;
  v.modelState = state.shownModelState;
  v.modelPercent = state.shownModelPercent;
  if (state.shownModelState == models::modelState::failed) v.failureReason = receiver.readFailureReason();
  v.dictationNotice = receiver.dictationNotice();
  v.recording = receiver.dictationRecording();
  return v;
}

}  // namespace

// Carries out the portable command decisions on this window.
class mainWindow::commands : public commandHost {
public:
  explicit commands(mainWindow& window) : window(window), state(window.state_), receiver(state.receiver) {}
  bool paused() const override { return receiver.inputPaused(); }
  std::size_t addressCount() const override { return receiver.addressCount(); }
  std::size_t addressIndex() const override { return receiver.currentAddressIndex(); }
  void setAddressIndex(std::size_t index) override { receiver.selectAddress(index); }
  void refreshAddresses() override { receiver.refreshAddresses(); }
  void togglePause() override { receiver.togglePause(); }
  bool revokePairings() override { return receiver.revokePairings(); }
  void clearPhoneConnected() override { receiver.clearPhoneConnected(); }
  bool pairingVisible() const override { return state.pairingVisible; }
  void setPairingVisible(bool visible) override { state.pairingVisible = visible; }
  bool startPairingTimer() override { return SetTimer(window.window_, pairingTimer, pairingTimerMillis, nullptr) != 0; }
  void stopPairingTimer() override { KillTimer(window.window_, pairingTimer); }
  bool confirm(const std::string& question) override { return ask(window.window_, question); }
  void alert(const std::string& text) override { ui::alert(text); }
  void syncControls() override { window.syncControls(); }
  void updateTray() override { window.updateTray(); }
  void modelAction() override { window.modelButton(); }
  bool windowOpen() const override { return IsWindow(window.window_) != FALSE; }

private:
  mainWindow& window;
  windowState& state;
  receiverView& receiver;
};

mainWindow::mainWindow(receiverView& receiver, displayChoice display, HINSTANCE instance, trayNotifier trayNotify)
    : display_(std::move(display)),
      state_(receiver),
      trayNotify_(trayNotify),
      fonts_(display_.language, display_.dpi),
      headerIcon_(appIcon(instance, scaled(layoutSize::headerIcon, display_.dpi))) {}

// Keeps the window object that start-up handed to CreateWindowExW. WM_NCCREATE is not the first
// message a window gets: those before it go to the default procedure.
LRESULT CALLBACK mainWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<mainWindow*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<mainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  return self ? self->dispatch(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT mainWindow::dispatch(UINT message, WPARAM wParam, LPARAM lParam) {
  // Registered at run time, so not a case label.
  if (taskbarCreatedMessage_ != 0 && message == taskbarCreatedMessage_) {
    updateTray();
    return 0;
  }
  switch (message) {
    case restoreMessage: restore(); return 0;
    case quitMessage:  // the tray menu's Exit, asked from outside
      DestroyWindow(window_);
      return 0;
    case trayCallbackMessage: onIconEvent(wParam, lParam); return 0;
    case WM_CLOSE: onCloseOrMinimize(message); return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_MINIMIZE && onCloseOrMinimize(message)) return 0;
      break;
    case WM_SIZE:
      if (wParam == SIZE_MINIMIZED && onCloseOrMinimize(message)) return 0;
      break;
    case WM_DESTROY: onDestroy(); return 0;
    case WM_ENDSESSION:
      // Windows ends the process soon after this returns: running work is cancelled now, so
      // that its engine folder and partial file go with it.
      if (wParam) state_.receiver.closeModels();
      return 0;
    case WM_PAINT: paint(); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_WINDOWPOSCHANGED:
      if (lParam) onPositionChanged(*reinterpret_cast<const WINDOWPOS*>(lParam));
      break;  // DefWindowProcW still sends WM_SIZE and WM_MOVE
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item && item->CtlType == ODT_BUTTON) {
        drawButton(*item);
        return 1;
      }
      break;
    }
    case WM_COMMAND: {
      commands host(*this);
      if (runCommand(host, LOWORD(wParam), display_.language)) return 0;
      break;
    }
    case WM_TIMER: onTimer(wParam); return 0;
    case modelChangedMessage: syncModel(); return 0;
    case WM_HOTKEY:
      if (isDictationHotkey(wParam)) onDictationKeyDown();
      return 0;
    case dictationKeyUpMessage: state_.receiver.dictationKey(false); return 0;
    case dictationEndedMessage: state_.receiver.dictationEnded(static_cast<int>(wParam)); return 0;
    case dictationChangedMessage: onDictationChanged(); return 0;
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void mainWindow::onTimer(WPARAM id) {
  if (id == pairingTimer) hidePairing();
  else if (id == connectionTimer) checkConnection();
  else if (id == trayRetryTimer) updateTray();
}

void mainWindow::onDestroy() {
  removeTrayIcon();
  stopWatchingDictationKey();
  PostQuitMessage(0);
}

void mainWindow::checkConnection() {
  switch (state_.receiver.checkPhoneConnection(state_.shownModelState)) {
    case connectionChange::connected: hidePairing(); break;
    case connectionChange::disconnected: syncControls(); break;
    case connectionChange::none: break;
  }
}

// The connection check runs while the window is visible. Every change of visibility passes
// here, also those that send no WM_SHOWWINDOW: restoring a window that was hidden while
// minimized (a minimize by the shell, then SW_RESTORE from the tray) sends none.
void mainWindow::onPositionChanged(const WINDOWPOS& position) {
  if (position.flags & SWP_SHOWWINDOW) {
    SetTimer(window_, connectionTimer, connectionTimerMillis, nullptr);
    checkConnection();
  } else if (position.flags & SWP_HIDEWINDOW) {
    KillTimer(window_, connectionTimer);
  }
}

void mainWindow::drawButton(const DRAWITEMSTRUCT& item) {
  int saved = SaveDC(item.hDC);
  int width = unscaled(item.rcItem.right, display_.dpi);
  bool windowDisabled = !IsWindowEnabled(item.hwndItem);
  std::vector<drawOp> ops =
      buttonLayout(static_cast<int>(item.CtlID), width, item.itemState, windowDisabled, item.hwndItem == hoveredButton_,
                   buttonLabel(static_cast<int>(item.CtlID), currentControls(state_, display_.language)));
  painter(display_.dpi, headerIcon_.get(), fonts_).paint(item.hDC, ops);
  RestoreDC(item.hDC, saved);
}

void mainWindow::paint() {
  painter(display_.dpi, headerIcon_.get(), fonts_)
      .paintWindow(window_, windowLayout(currentView(state_, display_.language), display_.dpi));
}

// Each button keeps the window object in its user data, as the window does.
LRESULT CALLBACK mainWindow::buttonProcedure(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<mainWindow*>(GetWindowLongPtrW(button, GWLP_USERDATA));
  return self->buttonMessage(button, message, wParam, lParam);
}

LRESULT mainWindow::buttonMessage(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEMOVE && button != hoveredButton_) {
    hoveredButton_ = button;
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, button, 0};
    TrackMouseEvent(&track);
    InvalidateRect(button, nullptr, FALSE);
  } else if (message == WM_MOUSELEAVE) {
    if (button == hoveredButton_) hoveredButton_ = nullptr;
    InvalidateRect(button, nullptr, FALSE);
  }
  return CallWindowProcW(buttonBaseProc_, button, message, wParam, lParam);
}

void mainWindow::invalidateArea(const unitRect& units) {
  const int dpi = display_.dpi;
  RECT area{scaled(units.left, dpi), scaled(units.top, dpi), scaled(units.right, dpi), scaled(units.bottom, dpi)};
  InvalidateRect(window_, &area, FALSE);
}

// The dictation key went down: its release is watched from now until it comes.
void mainWindow::onDictationKeyDown() {
  receiverView& receiver = state_.receiver;
  watchDictationKey(window_, receiver.dictationChoice().hotkey);
  receiver.dictationKey(true);
}

void mainWindow::onDictationChanged() {
  invalidateArea(footerArea);
  updateTray();  // the tooltip says "Recording"
}

void mainWindow::createButtons(HINSTANCE instance) {
  controlsView view = currentControls(state_, display_.language);
  const int dpi = display_.dpi;
  for (const buttonPlace& place : buttonTable) {
    HWND button =
        CreateWindowExW(0, L"BUTTON", platform::widen(buttonLabel(place.id, view)).c_str(), buttonStyle,
                        scaled(place.x, dpi), scaled(place.y, dpi), scaled(place.width, dpi), scaled(buttonHeight, dpi),
                        window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)), instance, nullptr);
    if (!button) continue;
    buttons_[place.id] = button;
    SetWindowLongPtrW(button, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    buttonBaseProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&buttonProcedure)));
  }
}

void mainWindow::syncControls() {
  controlsView view = currentControls(state_, display_.language);
  for (auto& [id, button] : buttons_) {
    caption(button, buttonLabel(id, view));
    InvalidateRect(button, nullptr, FALSE);
  }
  if (auto found = buttons_.find(cmdPairing); found != buttons_.end())
    EnableWindow(found->second, pairingButtonEnabled(view));
  InvalidateRect(window_, nullptr, FALSE);
}

void mainWindow::syncModel() {
  modelSnapshot now = state_.receiver.readModel();
  modelSnapshot shown{state_.shownModel, state_.shownModelState, state_.shownModelPercent};
  modelChange change = compareModel(shown, now);
  if (!change.changed) return;
  state_.shownModel = now.source;
  state_.shownModelState = now.state;
  state_.shownModelPercent = now.percent;
  if (change.captionChanged) {
    if (auto found = buttons_.find(cmdModel); found != buttons_.end()) {
      caption(found->second, buttonLabel(cmdModel, currentControls(state_, display_.language)));
      EnableWindow(found->second, modelButtonEnabled(now.state));
      InvalidateRect(found->second, nullptr, FALSE);
    }
  }
  invalidateArea(modelRowArea);
}

void mainWindow::hidePairing() {
  commands host(*this);
  ui::hidePairing(host);
}

void mainWindow::startDictationKey() {
  receiverView& receiver = state_.receiver;
  receiver.dictationKeyTaken(!registerDictationKey(window_, receiver.dictationChoice().hotkey));
}

void mainWindow::restore() {
  ShowWindow(window_, SW_RESTORE);
  SetForegroundWindow(window_);
}

bool mainWindow::preTranslate(MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  switch (message.wParam) {
    case VK_TAB: return IsDialogMessageW(window_, &message) != FALSE;
    case VK_RETURN: {
      HWND focused = GetFocus();
      if (focused && IsWindowEnabled(focused) && focused != window_) SendMessageW(focused, BM_CLICK, 0, 0);
      return true;
    }
    case VK_ESCAPE:
      if (state_.pairingVisible) hidePairing();
      else SendMessageW(window_, WM_CLOSE, 0, 0);
      return true;
    default: return false;
  }
}

}  // namespace ui
