// The model button's Win32 side: the model menu over the main window, the receiver's model
// commands and the Windows menu, message-box and file-dialog services. UI thread only.
#include "ui/controls.h"
#include "ui/main_window_win32.h"
#include "ui/message_box_win32.h"
#include "ui/model_menu.h"
#include "ui/model_menu_win32.h"

namespace ui {

class mainWindow::modelCommands : public modelMenuHost {
public:
  explicit modelCommands(mainWindow& window)
      : window(window), window_(window.window_), state(window.state_), receiver(state.receiver) {}

  std::string language() const override { return window.display_.language; }
  std::vector<models::modelSource> entries() const override { return models::catalog(); }
  std::optional<models::modelState> shownModelState() const override { return state.shownModelState; }
  models::modelSource shownModel() const override { return state.shownModel; }

  models::modelState liveState() override { return receiver.liveModelState(); }
  bool installed(const models::modelSource& entry) override { return receiver.modelInstalled(entry); }
  bool windowsProxy() override { return windowsProxyInForce(); }
  void install(const models::modelSource& entry, const models::installRequest& how) override {
    receiver.installModel(entry, how);
  }
  void cancel() override { receiver.cancelModelWork(); }
  platform::error remove() override { return receiver.removeModel(); }

  int showMenu(const modelMenu& menu) override { return trackModelMenu(window_, GetDlgItem(window_, cmdModel), menu); }
  bool confirm(const std::string& question) override { return ask(window_, question); }
  void alert(const std::string& text) override { ui::alert(text); }
  std::optional<std::filesystem::path> chooseFile(const importDialog& dialog) override {
    return chooseModelFile(window_, dialog);
  }
  void syncModel() override { window.syncModel(); }

private:
  mainWindow& window;
  HWND window_;
  const windowState& state;
  receiverView& receiver;
};

void mainWindow::modelButton() {
  modelCommands host(*this);
  modelAction(host);
}

}  // namespace ui
