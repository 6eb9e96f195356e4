// The main window: window procedure, the five owner-drawn buttons, the command handlers' Win32
// side and the model mirror.
#include <map>

#include "models/model_state.h"
#include "platform/utf16.h"
#include "ui/commands.h"
#include "ui/controls.h"
#include "ui/desktop_win32.h"
#include "ui/localization.h"
#include "ui/model_feed.h"
#include "ui/receiver_view.h"
#include "ui/tray.h"
#include "ui/window_state.h"

void modelButton(HWND window);  // model_action_win32.cpp

namespace {

constexpr DWORD buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;

std::map<int, HWND> buttons;
WNDPROC buttonBaseProc = nullptr;
HWND hoveredButton = nullptr;

controlsView currentControls() {
  controlsView v;
  v.language = uiLanguage;
  v.paused = inputPaused();
  v.pairingVisible = pairingVisible;
  v.phoneConnected = phoneIsConnected();
  v.addressCount = addressCount();
  v.modelState = shownModelState;
  return v;
}

void invalidate(HWND window) { InvalidateRect(window, nullptr, FALSE); }

// Carries out the portable command decisions on this window.
class windowHost : public commandHost {
public:
  explicit windowHost(HWND window) : window_(window) {}
  bool paused() const override { return inputPaused(); }
  std::size_t addressCount() const override { return ::addressCount(); }
  std::size_t addressIndex() const override { return currentAddressIndex(); }
  void setAddressIndex(std::size_t index) override { selectAddress(index); }
  void refreshAddresses() override { ::refreshAddresses(); }
  void togglePause() override { toggleInputPause(); }
  bool revokePairings() override { return revokeAllPairings(); }
  void clearPhoneConnected() override { ::clearPhoneConnected(); }
  bool pairingVisible() const override { return ::pairingVisible; }
  void setPairingVisible(bool visible) override { ::pairingVisible = visible; }
  bool startPairingTimer() override { return SetTimer(window_, pairingTimer, pairingTimerMillis, nullptr) != 0; }
  void stopPairingTimer() override { KillTimer(window_, pairingTimer); }
  bool confirm(const std::string& question) override { return ask(window_, question); }
  void alert(const std::string& text) override { ::alert(text); }
  void syncControls() override { ::syncControls(window_); }
  void updateTray() override { ::updateTray(window_); }
  void modelAction() override { modelButton(window_); }
  bool windowOpen() const override { return IsWindow(window_) != FALSE; }

private:
  HWND window_;
};

void checkConnection(HWND window) {
  switch (checkPhoneConnection(shownModelState)) {
    case connectionChange::connected: hidePairing(window); break;
    case connectionChange::disconnected: syncControls(window); break;
    case connectionChange::none: break;
  }
}

bool isHovered(HWND button) { return button == hoveredButton; }

void drawButton(const DRAWITEMSTRUCT& item) {
  int saved = SaveDC(item.hDC);
  int width = unscaled(item.rcItem.right, dpi);
  bool windowDisabled = !IsWindowEnabled(item.hwndItem);
  std::vector<drawOp> ops = buttonLayout(static_cast<int>(item.CtlID), width, item.itemState, windowDisabled,
                                         isHovered(item.hwndItem),
                                         buttonLabel(static_cast<int>(item.CtlID), currentControls()));
  paintOps(item.hDC, ops);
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

}  // namespace

windowView currentView() {
  windowView v;
  v.language = uiLanguage;
  v.paused = inputPaused();
  v.pairingVisible = pairingVisible;
  v.phoneConnected = phoneIsConnected();
  v.trayAdded = trayAdded;
  v.address = currentAddress();
  if (pairingVisible) v.pairingPayload = currentPayload();
  v.model = shownModel;
  v.modelState = shownModelState;
  v.modelPercent = shownModelPercent;
  if (shownModelState == modelState::failed) v.failureReason = readFailureReason();
  return v;
}

void caption(HWND window, const std::string& text) { SetWindowTextW(window, widen(text).c_str()); }

void alert(const std::string& text) { MessageBoxW(nullptr, widen(text).c_str(), boxTitle, MB_ICONERROR); }

// Every question warns, and "No" is the default: a stray Enter changes nothing.
bool ask(HWND window, const std::string& question) {
  return MessageBoxW(window, widen(question).c_str(), boxTitle, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void createButtons(HWND window, HINSTANCE instance) {
  controlsView view = currentControls();
  for (const buttonPlace& place : buttonTable) {
    HWND button = CreateWindowExW(0, L"BUTTON", widen(buttonLabel(place.id, view)).c_str(), buttonStyle,
                                  S(place.x), S(place.y), S(place.width), S(buttonHeight), window,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(place.id)), instance, nullptr);
    if (!button) continue;
    buttons[place.id] = button;
    buttonBaseProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&buttonProc)));
  }
}

void syncControls(HWND window) {
  controlsView view = currentControls();
  for (auto& [id, button] : buttons) {
    caption(button, buttonLabel(id, view));
    InvalidateRect(button, nullptr, FALSE);
  }
  if (auto found = buttons.find(cmdPairing); found != buttons.end())
    EnableWindow(found->second, pairingButtonEnabled(view));
  invalidate(window);
}

void syncModel(HWND window) {
  modelSnapshot now = readModel();
  modelSnapshot shown{shownModel, shownModelState, shownModelPercent};
  modelChange change = compareModel(shown, now);
  if (!change.changed) return;
  shownModel = now.source;
  shownModelState = now.state;
  shownModelPercent = now.percent;
  if (change.captionChanged) {
    if (auto found = buttons.find(cmdModel); found != buttons.end()) {
      caption(found->second, buttonLabel(cmdModel, currentControls()));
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

LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (trayMessage(window, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_ENDSESSION:
      // Windows ends the process soon after this returns: running work is cancelled now, so
      // that its engine folder and partial file go with it.
      if (wParam) closeModels();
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
        drawButton(*item);
        return 1;
      }
      break;
    }
    case WM_COMMAND: {
      windowHost host(window);
      if (runCommand(host, LOWORD(wParam), uiLanguage)) return 0;
      break;
    }
    case WM_TIMER:
      onTimer(window, wParam);
      return 0;
    case modelChangedMessage:
      syncModel(window);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
