#pragma once
// The model button and the model menu: what a press of the button does, the popup menu it
// opens (built here as data, so every item, text, mark and command number is decided in
// portable code), what a chosen command carries out, and the settings of the import dialog.
// Everything here runs on the UI thread; the long work is started through the model manager.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/catalog.h"
#include "models/install_request.h"
#include "models/model_state.h"
#include "platform/error.h"

namespace ui {

// One item of a popup menu. Texts are UTF-8 and already localized.
struct menuItem {
  enum class kind { command, submenu, separator };

  kind type = kind::command;
  std::string text;             // empty for a separator
  int command = 0;              // command items only; what the menu returns when chosen
  bool checked = false;         // a check mark in front of the text
  bool grayed = false;          // shown but cannot be chosen
  std::vector<menuItem> items;  // submenu items only, in order

  bool operator==(const menuItem&) const = default;
};
using modelMenu = std::vector<menuItem>;

// Menu command numbers: 1 removes the current model; catalog entry i owns 10 × (i + 1) and the
// four numbers after it. 0 (menu dismissed) and every other number do nothing.
namespace modelCommand {
inline constexpr int remove = 1;
inline constexpr int use = 0;  // offsets from an entry's base
inline constexpr int huggingFace = 1;
inline constexpr int mirror = 2;
inline constexpr int import = 3;
inline constexpr int mirrorDirect = 4;
inline constexpr int base(std::size_t entry) { return 10 * (static_cast<int>(entry) + 1); }
}  // namespace modelCommand

// What the menu is built from.
struct modelMenuView {
  std::string language;                                       // one of the ten language codes
  std::vector<models::modelSource> entries;                   // the catalog, in catalog order
  models::modelSource shownModel;                             // the window's snapshot of the current entry
  models::modelState state = models::modelState::absent;      // the state that the model button acted on
  bool windowsProxy = false;                                  // a Windows proxy is in force: offer the direct mirror
  std::function<bool(const models::modelSource&)> installed;  // reads the disk; asked only when needed
};

// The menu for `view`: per entry the current item (checked, grayed), the download submenu or
// the "Use " item; while `ready` a separator and the remove item.
modelMenu buildModelMenu(const modelMenuView& view);

// True when `menu` (submenus included) holds an enabled command item numbered `command`.
bool menuOffers(const modelMenu& menu, int command);

// The removal question and the alert after a failed removal, in `language`.
std::string removalQuestion(const std::string& language, const std::string& modelName);
std::string removalFailure(const std::string& language);

// The open-file dialog of an import: title, one filter shown as the entry's file name and
// matching "*.bin", and a file-name buffer of `importPathUnits` UTF-16 units.
inline constexpr std::size_t importPathUnits = 32'768;
struct importDialog {
  std::string title;          // "Whisper Base · ggml-base.bin"
  std::string filterName;     // the entry's file name
  std::string filterPattern;  // "*.bin"

  bool operator==(const importDialog&) const = default;
};
importDialog importDialogFor(const models::modelSource& entry);

// True when the Windows Internet Settings put a proxy in force for model downloads, that is
// when configuring a transport without proxy selection installs one. Read anew on each call.
bool windowsProxyInForce();

// What the button and the menu need from the window, the model manager and Windows.
class modelMenuHost {
public:
  virtual ~modelMenuHost() = default;

  virtual std::string language() const = 0;                      // the window's UI language
  virtual std::vector<models::modelSource> entries() const = 0;  // the catalog
  virtual std::optional<models::modelState> shownModelState() const = 0;
  virtual models::modelSource shownModel() const = 0;

  virtual models::modelState liveState() = 0;  // the manager's `status` state
  virtual bool installed(const models::modelSource& entry) = 0;
  virtual bool windowsProxy() = 0;
  virtual void install(const models::modelSource& entry, const models::installRequest& how) = 0;
  virtual void cancel() = 0;
  virtual platform::error remove() = 0;

  // Shows the menu below the model button's right edge; the chosen command, 0 when dismissed.
  virtual int showMenu(const modelMenu& menu) = 0;
  virtual bool confirm(const std::string& question) = 0;  // Yes/No, warning, No by default
  virtual void alert(const std::string& text) = 0;
  // The chosen file, or none when the dialog is cancelled.
  virtual std::optional<std::filesystem::path> chooseFile(const importDialog& dialog) = 0;
  virtual void syncModel() = 0;  // the window's model sync
};

// The model button: opens the menu (`absent`, `failed`, `ready`) or cancels the download
// (`downloading`) only while the live state still equals the shown one; always re-syncs.
void modelAction(modelMenuHost& host);
// Builds, shows and carries out the menu for `state`, the state that `modelAction` read.
void manageModels(modelMenuHost& host, models::modelState state);
// The import of a file for `entry`; a cancelled dialog changes nothing.
void importModel(modelMenuHost& host, const models::modelSource& entry);

}  // namespace ui
