#include "ui/tray.h"

#include "language/localization.h"
#include "ui/controls.h"

namespace ui {

namespace {
constexpr unsigned wmContextMenu = 0x7B, wmLButtonUp = 0x202, wmRButtonUp = 0x205;
constexpr unsigned ninSelect = 0x400, ninKeySelect = 0x401;
}  // namespace

trayIconState refreshTrayIcon(trayShell& shell, trayIconState now) {
  if (now.added && shell.modify()) return now;
  now.added = shell.add() || shell.modify();
  // Version 4 is requested again after each add, since a new icon starts with the old behaviour. A
  // plain refresh returned earlier and keeps its flag.
  if (now.added) now.version4 = shell.setVersion4();
  return now;
}

std::string trayTooltip(const std::string& language, bool paused, bool hasAddress, bool recording) {
  std::string status = recording    ? language::localized(language, "正在录音", "Recording")
                       : paused     ? language::localized(language, "已暂停", "Paused")
                       : hasAddress ? language::localized(language, "接收中", "Listening")
                                    : language::localized(language, "等待网络", "Waiting for network");
  return language::localized(language, "羽驿", "Tallowick Mobile") + " \u00B7 " + status;
}

std::vector<trayMenuItem> trayMenuItems(const std::string& language, bool paused, bool startsWithWindows) {
  return {
      {cmdOpen, language::localized(language, "打开羽驿(&O)", "&Open Tallowick Mobile"), false, true},
      {cmdPause,
       paused ? language::localized(language, "恢复接收(&R)", "&Resume input")
              : language::localized(language, "暂停接收(&P)", "&Pause input"),
       false, false},
      {cmdRevoke, language::localized(language, "撤销所有配对(&V)…", "Re&voke all pairings…"), false, false},
      {cmdStartWithWindows, language::localized(language, "开机时启动(&S)", "&Start with Windows"), false, false,
       startsWithWindows},
      {0, {}, true, false},
      {cmdExit, language::localized(language, "退出羽驿(&X)", "E&xit Tallowick Mobile"), false, false},
  };
}

trayMenuItem dictationMenu(const std::string& language, const dictationSettings& settings, const std::string& speech,
                           bool microphonePresent) {
  if (!microphonePresent)
    return {
        0,     language::localized(language, "麦克风听写：未找到麦克风", "Microphone dictation: no microphone found"),
        false, false,
        false, false};
  trayMenuItem item{0, language::localized(language, "麦克风听写(&M)", "&Microphone dictation")};
  for (std::size_t i = 0; i < hotkeyChoices.size(); ++i) {
    const hotkeyChoice& choice = hotkeyChoices[i];
    item.submenu.push_back(
        {cmdHotkeyFirst + static_cast<int>(i), std::string(choice.name), false, false, settings.hotkey == choice.id});
  }
  item.submenu.push_back(
      {cmdHotkeyOff, language::localized(language, "关闭", "Off"), false, false, settings.hotkey == hotkeyOff});
  item.submenu.push_back({0, {}, true});
  item.submenu.push_back({cmdHoldToTalk, language::localized(language, "按住按键说话", "Hold the key while speaking"),
                          false, false, settings.mode == talkMode::hold});
  item.submenu.push_back(
      {cmdPressToTalk, language::localized(language, "按一下开始，再按一下结束", "Press once to start, again to stop"),
       false, false, settings.mode == talkMode::toggle});
  item.submenu.push_back({0, {}, true});
  item.submenu.push_back(
      {cmdSpeechEnglish, language::localized(language, "语音：英语", "Speech: English"), false, false, speech == "en"});
  item.submenu.push_back({cmdSpeechChinese,
                          language::localized(language, "语音：中文（普通话）", "Speech: Chinese (Mandarin)"), false,
                          false, speech == "zh"});
  return item;
}

bool chooseDictation(dictationSettings& settings, int command) {
  const int choice = command - cmdHotkeyFirst;
  if (choice >= 0 && choice < static_cast<int>(hotkeyChoices.size())) {
    settings.hotkey = hotkeyChoices[static_cast<std::size_t>(choice)].id;
  } else if (command == cmdHotkeyOff) {
    settings.hotkey = hotkeyOff;
  } else if (command == cmdHoldToTalk || command == cmdPressToTalk) {
    settings.mode = command == cmdHoldToTalk ? talkMode::hold : talkMode::toggle;
  } else if (command == cmdSpeechEnglish || command == cmdSpeechChinese) {
    settings.speech = command == cmdSpeechEnglish ? "en" : "zh";
  } else {
    return false;
  }
  return true;
}

trayAction trayEventAction(unsigned event, std::uintptr_t anchor, bool version4) {
  trayAction action;
  if (event == wmContextMenu || event == wmRButtonUp) {
    // Version 4 sends WM_CONTEXTMENU for the same click that also sends WM_RBUTTONUP.
    if (version4 && event == wmRButtonUp) return action;
    action.what = trayAction::menu;
    // The cast to a signed type keeps positions left of or above the primary monitor: a low word
    // of 0xFF38 becomes -200, not 65336.
    action.x = static_cast<std::int16_t>(anchor & 0xFFFF);
    action.y = static_cast<std::int16_t>((anchor >> 16) & 0xFFFF);
    // Without version 4 the anchor carries the icon's id, not a position, so the mouse position is
    // used.
    action.atCursor = !version4 || (action.x == -1 && action.y == -1);
    return action;
  }
  if (event == wmLButtonUp || event == ninSelect || event == ninKeySelect) action.what = trayAction::restore;
  return action;
}

}  // namespace ui
