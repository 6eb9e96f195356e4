#include "ui/model_menu.h"

#include <array>
#include <utility>

#include "language/localization.h"
#include "models/model_state.h"
#include "models/proxy.h"

namespace ui {

namespace {
constexpr const char* labelSeparator = " · ";
constexpr const char* ellipsis = "…";
constexpr const char* importPattern = "*.bin";
constexpr const char* dialogTitlePrefix = "Whisper ";

// The download submenu's source items in menu order, by their place in `downloadSources`.
struct sourceItem {
  std::size_t source;
  int offset;
};
// Used both to build the submenu and to decode a choice, so a row added here is offered and
// carried out alike. An offset must stay below 10 and differ from `use` and `import`, and `source`
// must be a valid place in `downloadSources`.
constexpr std::array<sourceItem, 3> sourceItems{{
    {0, modelCommand::huggingFace},
    {1, modelCommand::mirror},
    {2, modelCommand::mirrorDirect},
}};

menuItem commandItem(std::string text, int command) {
  menuItem item;
  item.text = std::move(text);
  item.command = command;
  return item;
}

menuItem separatorItem() {
  menuItem item;
  item.type = menuItem::kind::separator;
  return item;
}

std::string entryLabel(const models::modelSource& entry) { return entry.name + labelSeparator + entry.sizeLabel(); }

menuItem downloadSubmenu(const modelMenuView& view, const models::modelSource& entry, int base) {
  menuItem submenu;
  submenu.type = menuItem::kind::submenu;
  submenu.text = language::localized(view.language, "下载 ", "Download ") + entryLabel(entry);
  for (const auto& item : sourceItems) {
    const models::downloadSource& source = models::downloadSources()[item.source];
    if (source.direct && !view.windowsProxy) continue;
    submenu.items.push_back(
        commandItem(language::localized(view.language, source.chinese, source.english), base + item.offset));
  }
  submenu.items.push_back(
      commandItem(language::localized(view.language, "从文件导入…", "Import model…"), base + modelCommand::import));
  return submenu;
}

menuItem entryItem(const modelMenuView& view, std::size_t index) {
  const models::modelSource& entry = view.entries[index];
  const int base = modelCommand::base(index);
  const bool current = entry == view.shownModel;
  if (current && view.state == models::modelState::ready) {
    menuItem item = commandItem(entryLabel(entry), base);
    item.checked = item.grayed = true;
    return item;
  }
  if ((current && view.state == models::modelState::failed) || !view.installed(entry))
    return downloadSubmenu(view, entry, base);
  return commandItem(language::localized(view.language, "使用 ", "Use ") + entryLabel(entry), base + modelCommand::use);
}

// Null for an offset that is no download source, such as `import` or 5 to 9; the caller then does
// nothing.
const sourceItem* sourceFor(int offset) {
  for (const auto& item : sourceItems)
    if (item.offset == offset) return &item;
  return nullptr;
}

void removeCurrent(modelMenuHost& host) {
  if (!host.confirm(removalQuestion(host.language(), host.shownModel().name))) return;
  // A true result is an error, so a successful removal stays silent.
  if (host.remove()) host.alert(removalFailure(host.language()));
}

// Carries out a command that the shown menu offered.
void carryOut(modelMenuHost& host, const std::vector<models::modelSource>& entries, int command) {
  if (command == modelCommand::remove) return removeCurrent(host);
  const int index = command / 10 - 1;
  const int offset = command % 10;
  if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return;
  const models::modelSource& entry = entries[static_cast<std::size_t>(index)];
  if (offset == modelCommand::use) return host.install(entry, models::recheckInstalled{});
  if (offset == modelCommand::import) return importModel(host, entry);
  if (const sourceItem* item = sourceFor(offset)) {
    const models::downloadSource& source = models::downloadSources()[item->source];
    host.install(entry, models::downloadFrom{source.url(entry), source.direct});
  }
}
}  // namespace

modelMenu buildModelMenu(const modelMenuView& view) {
  modelMenu menu;
  for (std::size_t i = 0; i < view.entries.size(); ++i) menu.push_back(entryItem(view, i));
  if (view.state == models::modelState::ready) {
    menu.push_back(separatorItem());
    menu.push_back(commandItem(language::localized(view.language, "移除 ", "Remove ") + view.shownModel.name + ellipsis,
                               modelCommand::remove));
  }
  return menu;
}

bool menuOffers(const modelMenu& menu, int command) {
  for (const auto& item : menu) {
    // Submenus and separators keep the default command 0, so the type tests stop a dismissed
    // menu's 0 from matching them.
    if (item.type == menuItem::kind::submenu && menuOffers(item.items, command)) return true;
    if (item.type == menuItem::kind::command && !item.grayed && item.command == command) return true;
  }
  return false;
}

std::string removalQuestion(const std::string& language, const std::string& modelName) {
  std::string text = language::localized(language, "移除 Whisper %s 模型？\n其他模型和配对不受影响。",
                                         "Remove Whisper %s?\nOther models and pairings will be kept.");
  return language::filled(std::move(text), {modelName});
}

std::string removalFailure(const std::string& language) {
  return language::localized(language, "移除失败，请在转写结束后重试。",
                             "Could not remove the model. Retry when transcription has finished.");
}

importDialog importDialogFor(const models::modelSource& entry) {
  return {dialogTitlePrefix + entry.name + labelSeparator + entry.fileName, entry.fileName, importPattern};
}

bool windowsProxyInForce() {
  models::modelTransport transport;
  models::configureModelTransport(transport);
  return static_cast<bool>(transport.proxy);
}

void modelAction(modelMenuHost& host) {
  const models::modelState state = host.liveState();
  if (state == host.shownModelState()) {
    if (state == models::modelState::absent || state == models::modelState::failed ||
        state == models::modelState::ready)
      manageModels(host, state);
    else if (state == models::modelState::downloading) host.cancel();
  }
  host.syncModel();
}

void manageModels(modelMenuHost& host, models::modelState state) {
  modelMenuView view;
  view.language = host.language();
  view.entries = host.entries();
  view.shownModel = host.shownModel();
  view.state = state;
  view.windowsProxy = host.windowsProxy();
  // Captures the host by reference, which is fine because the view dies with this call.
  view.installed = [&host](const models::modelSource& entry) { return host.installed(entry); };
  const modelMenu menu = buildModelMenu(view);
  const int command = host.showMenu(menu);
  if (menuOffers(menu, command)) carryOut(host, view.entries, command);
}

void importModel(modelMenuHost& host, const models::modelSource& entry) {
  auto file = host.chooseFile(importDialogFor(entry));
  if (file) host.install(entry, models::importFrom{*file});
}

}  // namespace ui
