// The main window: window procedure, the five owner-drawn buttons, the command handlers' Win32
// side and the model mirror.
#include "language/localization.h"
#include "models/model_state.h"
#include "platform/utf16.h"
#include "ui/commands.h"
#include "ui/controls.h"
#include "ui/desktop_win32.h"
#include "ui/model_feed.h"
#include "ui/receiver_view.h"
#include "ui/tray.h"
#include "ui/window_state.h"

namespace ui {

void modelButton(HWND window);  // model_action_win32.cpp

namespace {

constexpr DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

WNDPROC buttonBaseProc = nullptr;  // the same for every button of the class
HWND hoveredButton = nullptr;

controlsView currentControls(desktop& d) {
  controlsView v;
  v.language = language::uiLanguage;
  v.paused = d.state.receiver.inputPaused();
  v.pairingVisible = d.state.pairingVisible;
  v.phoneConnected = d.state.receiver.phoneIsConnected();
  v.addressCount = d.state.receiver.addressCount();
  v.modelState = d.state.shownModelState;
  return v;
}

void invalidate(HWND window) { InvalidateRect(window, nullptr, FALSE); }

// Carries out the portable command decisions on this window.
class windowHost : public commandHost {
public:
  explicit windowHost(HWND window) : window_(window), state(desktopOf(window).state), receiver(state.receiver) {}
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
  bool startPairingTimer() override { return SetTimer(window_, pairingTimer, pairingTimerMillis, nullptr) != 0; }
  void stopPairingTimer() override { KillTimer(window_, pairingTimer); }
  bool confirm(const std::string& question) override { return ask(window_, question); }
  void alert(const std::string& text) override { ui::alert(text); }
  void syncControls() override { ui::syncControls(window_); }
  void updateTray() override { ui::updateTray(window_); }
  void modelAction() override { modelButton(window_); }
  bool windowOpen() const override { return IsWindow(window_) != FALSE; }

private:
  HWND window_;
  windowState& state;
  receiverView& receiver;
};

void checkConnection(HWND window) {
  windowState& state = desktopOf(window).state;
  switch (state.receiver.checkPhoneConnection(state.shownModelState)) {
    case connectionChange::connected: hidePairing(window); break;
    case connectionChange::disconnected: syncControls(window); break;
    case connectionChange::none: break;
  }
}

bool isHovered(HWND button) { return button == hoveredButton; }

void drawButton(desktop& d, const DRAWITEMSTRUCT& item) {
  int saved = SaveDC(item.hDC);
  int width = unscaled(item.rcItem.right, dpi);
  bool windowDisabled = !IsWindowEnabled(item.hwndItem);
  std::vector<drawOp> ops = buttonLayout(static_cast<int>(item.CtlID), width, item.itemState, windowDisabled,
                                         isHovered(item.hwndItem),
                                         buttonLabel(static_cast<int>(item.CtlID), currentControls(d)));
  paintOps(item.hDC, ops, d.fonts);
  RestoreDC(item.hDC, saved);
}

LRESULT CALLBACK buttonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEMOVE && button != hoveredButton) {
    hoveredButton = button;
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, button, 0};
    TrackMouseEvent(&track);
    InvalidateRect(button, nullptr, FALSE);
  } else if (message == WM_MOUSELEAVE) {
    if (button == hoveredButton) hoveredButton = nullptr;
    InvalidateRect(button, nullptr, FALSE);
  }
  return CallWindowProcW(buttonBaseProc, button, message, wParam, lParam);
}

// The connection check runs while the window is visible. Every change of visibility passes
// here, also those that send no WM_SHOWWINDOW: restoring a window that was hidden while
// minimized (a minimize by the shell, then SW_RESTORE from the tray) sends none.
void onPositionChanged(HWND window, const WINDOWPOS& position) {
  if (position.flags & SWP_SHOWWINDOW) {
    SetTimer(window, connectionTimer, connectionTimerMillis, nullptr);
    checkConnection(window);
  } else if (position.flags & SWP_HIDEWINDOW) {
    KillTimer(window, connectionTimer);
  }
}

void onTimer(HWND window, UINT_PTR id) {
  if (id == pairingTimer) hidePairing(window);
  else if (id == connectionTimer) checkConnection(window);
}

void invalidateModelRow(HWND window) {
  RECT row{S(modelRowArea.left), S(modelRowArea.top), S(modelRowArea.right), S(modelRowArea.bottom)};
  InvalidateRect(window, &row, FALSE);
}

void invalidateFooter(HWND window) {
  RECT area{S(footerArea.left), S(footerArea.top), S(footerArea.right), S(footerArea.bottom)};
  InvalidateRect(window, &area, FALSE);
}

// The dictation key went down: its release is watched from now until it comes.
void onDictationKeyDown(HWND window) {
  receiverView& receiver = desktopOf(window).state.receiver;
  watchDictationKey(window, receiver.dictationChoice().hotkey);
  receiver.dictationKey(true);
}

void onDictationChanged(HWND window) {
  invalidateFooter(window);
  updateTray(window);  // the tooltip says "Recording"
}

// Keeps the desktop that start-up handed to CreateWindowExW. WM_NCCREATE is not the first
// message a window gets: those before it go to the default procedure.
desktop* keptDesktop(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* d = static_cast<desktop*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(d));
  }
  return reinterpret_cast<desktop*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace

desktop& desktopOf(HWND window) { return *reinterpret_cast<desktop*>(GetWindowLongPtrW(window, GWLP_USERDATA)); }

windowView currentView(desktop& d) {
  const windowState& state = d.state;
  receiverView& receiver = state.receiver;
  windowView v;
  v.language = language::uiLanguage;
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

void caption(HWND window, const std::string& text) { SetWindowTextW(window, platform::widen(text).c_str()); }

void alert(const std::string& text) { MessageBoxW(nullptr, platform::widen(text).c_str(), boxTitle, MB_ICONERROR); }

// Every question warns, and "No" is the default: a stray Enter changes nothing.
bool ask(HWND window, const std::string& question) {
  return MessageBoxW(window, platform::widen(question).c_str(), boxTitle, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) ==
         IDYES;
}

void createButtons(HWND window, HINSTANCE instance) {
  desktop& d = desktopOf(window);
  controlsView view = currentControls(d);
  for (const buttonPlace& place : buttonTable) {
    HWND button = CreateWindowExW(0, L"BUTTON", platform::widen(buttonLabel(place.id, view)).c_str(), buttonStyle,
                                  S(place.x), S(place.y), S(place.width), S(buttonHeight), window,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)), instance, nullptr);
    if (!button) continue;
    d.buttons[place.id] = button;
    buttonBaseProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&buttonProc)));
  }
}

void syncControls(HWND window) {
  desktop& d = desktopOf(window);
  controlsView view = currentControls(d);
  for (auto& [id, button] : d.buttons) {
    caption(button, buttonLabel(id, view));
    InvalidateRect(button, nullptr, FALSE);
  }
  if (auto found = d.buttons.find(cmdPairing); found != d.buttons.end())
    EnableWindow(found->second, pairingButtonEnabled(view));
  invalidate(window);
}

void syncModel(HWND window) {
  desktop& d = desktopOf(window);
  windowState& state = d.state;
  modelSnapshot now = state.receiver.readModel();
  modelSnapshot shown{state.shownModel, state.shownModelState, state.shownModelPercent};
  modelChange change = compareModel(shown, now);
  if (!change.changed) return;
  state.shownModel = now.source;
  state.shownModelState = now.state;
  state.shownModelPercent = now.percent;
  if (change.captionChanged) {
    if (auto found = d.buttons.find(cmdModel); found != d.buttons.end()) {
      caption(found->second, buttonLabel(cmdModel, currentControls(d)));
      EnableWindow(found->second, modelButtonEnabled(now.state));
      InvalidateRect(found->second, nullptr, FALSE);
    }
  }
  invalidateModelRow(window);
}

void hidePairing(HWND window) {
  windowHost host(window);
  hidePairing(host);
}

void startDictationKey(HWND window) {
  receiverView& receiver = desktopOf(window).state.receiver;
  receiver.dictationKeyTaken(!registerDictationKey(window, receiver.dictationChoice().hotkey));
}

void restoreWindow(HWND window) {
  ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
}

bool preTranslate(HWND window, MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  switch (message.wParam) {
    case VK_TAB:
      return IsDialogMessageW(window, &message) != FALSE;
    case VK_RETURN: {
      HWND focused = GetFocus();
      if (focused && IsWindowEnabled(focused) && focused != window) SendMessageW(focused, BM_CLICK, 0, 0);
      return true;
    }
    case VK_ESCAPE:
      if (desktopOf(window).state.pairingVisible)
        hidePairing(window);
      else
        SendMessageW(window, WM_CLOSE, 0, 0);
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  desktop* d = keptDesktop(window, message, lParam);
  if (!d) return DefWindowProcW(window, message, wParam, lParam);
  LRESULT result = 0;
  if (trayMessage(window, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_DESTROY:
      stopWatchingDictationKey();
      PostQuitMessage(0);
      return 0;
    case WM_ENDSESSION:
      // Windows ends the process soon after this returns: running work is cancelled now, so
      // that its engine folder and partial file go with it.
      if (wParam) d->state.receiver.closeModels();
      return 0;
    case WM_PAINT:
      draw(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_WINDOWPOSCHANGED:
      if (lParam) onPositionChanged(window, *reinterpret_cast<const WINDOWPOS*>(lParam));
      break;  // DefWindowProcW still sends WM_SIZE and WM_MOVE
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item && item->CtlType == ODT_BUTTON) {
        drawButton(*d, *item);
        return 1;
      }
      break;
    }
    case WM_COMMAND: {
      windowHost host(window);
      if (runCommand(host, LOWORD(wParam), language::uiLanguage)) return 0;
      break;
    }
    case WM_TIMER:
      onTimer(window, wParam);
      return 0;
    case modelChangedMessage:
      syncModel(window);
      return 0;
    case WM_HOTKEY:
      if (isDictationHotkey(wParam)) onDictationKeyDown(window);
      return 0;
    case dictationKeyUpMessage:
      d->state.receiver.dictationKey(false);
      return 0;
    case dictationEndedMessage:
      d->state.receiver.dictationEnded(static_cast<int>(wParam));
      return 0;
    case dictationChangedMessage:
      onDictationChanged(window);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace ui
