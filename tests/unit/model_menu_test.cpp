#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "models/catalog.h"
#include "models/internet_settings.h"
#include "ui/model_menu.h"

using models::catalog;
using models::modelSource;
using models::modelState;
using models::setInternetSettingsStandIn;
using ui::menuItem;
using ui::modelAction;
using ui::modelMenu;

namespace {
using kind = menuItem::kind;

const modelSource& base() { return catalog()[0]; }
const modelSource& large() { return catalog()[1]; }

// A current model is both checked and grayed, so it is displayed but cannot be picked.
menuItem command(std::string text, int number, bool current = false) {
  menuItem item;
  item.text = std::move(text);
  item.command = number;
  item.checked = item.grayed = current;
  return item;
}

menuItem submenu(std::string text, std::vector<menuItem> items) {
  menuItem item;
  item.type = kind::submenu;
  item.text = std::move(text);
  item.items = std::move(items);
  return item;
}

menuItem separator() {
  menuItem item;
  item.type = kind::separator;
  return item;
}

struct installCall {
  std::string fileName, url;
  std::filesystem::path localFile;
  bool direct;
  // Lets whole lists of calls be compared, so an extra call or one wrong field fails the test.
  bool operator==(const installCall&) const = default;
};

// The window, the model manager and Windows as the menu sees them, scripted per test.
class fakeHost : public ui::modelMenuHost {
public:
  std::string lang = "en";
  // Kept apart from `live` so that a test can make the caption stale. Empty means that no state is
  // shown yet.
  std::optional<modelState> shownState = modelState::ready;
  modelState live = modelState::ready;
  modelSource shown = catalog()[0];
  std::set<std::string> installedFiles{catalog()[0].fileName};
  bool proxy = false;
  // 0 stands for a menu that was dismissed.
  int choice = 0;  // the command the user picks
  bool answerYes = true;
  platform::error removeResult;
  // Empty means that the user left the file dialog without choosing.
  std::optional<std::filesystem::path> file;

  std::vector<modelMenu> menus;
  std::vector<installCall> installs;
  std::vector<std::string> questions, alerts;
  std::vector<ui::importDialog> dialogs;
  int cancels = 0, removes = 0, syncs = 0;

  std::string language() const override { return lang; }
  std::vector<modelSource> entries() const override { return catalog(); }
  std::optional<modelState> shownModelState() const override { return shownState; }
  modelSource shownModel() const override { return shown; }
  modelState liveState() override { return live; }
  bool installed(const modelSource& entry) override { return installedFiles.count(entry.fileName) > 0; }
  bool windowsProxy() override { return proxy; }
  // Recorded as (file, url, local file, direct), empty where the request has none.
  void install(const modelSource& entry, const models::installRequest& how) override {
    installCall call{entry.fileName, "", {}, false};
    // `get_if` gives null for the kinds of request that do not match, so a request that is neither
    // download nor import leaves just the file name in the record.
    if (const auto* download = std::get_if<models::downloadFrom>(&how))
      call.url = download->url, call.direct = download->direct;
    if (const auto* imported = std::get_if<models::importFrom>(&how)) call.localFile = imported->file;
    installs.push_back(call);
  }
  void cancel() override { ++cancels; }
  platform::error remove() override {
    ++removes;
    return removeResult;
  }
  int showMenu(const modelMenu& menu) override {
    // Recorded before the choice is returned, so a test can check a menu even when nothing is
    // picked from it.
    menus.push_back(menu);
    return choice;
  }
  bool confirm(const std::string& question) override {
    questions.push_back(question);
    return answerYes;
  }
  void alert(const std::string& text) override { alerts.push_back(text); }
  std::optional<std::filesystem::path> chooseFile(const ui::importDialog& dialog) override {
    dialogs.push_back(dialog);
    return file;
  }
  void syncModel() override { ++syncs; }
};

const std::string baseLabel = "Base \xC2\xB7 148 MB";
const std::string largeLabel = "Large V3 Turbo \xC2\xB7 Q5_0 \xC2\xB7 574 MB";

// Here `base` is the entry's first command number and hides the function of that name. With 20 the
// order is 21, 22, 24, 23: the direct mirror stands next to the mirror although its number is the
// highest.
std::vector<menuItem> englishSources(int base, bool direct) {
  std::vector<menuItem> items{command("Hugging Face", base + 1), command("HF-Mirror (third-party mirror)", base + 2)};
  if (direct) items.push_back(command("HF-Mirror (third party, direct)", base + 4));
  items.push_back(command("Import model\xE2\x80\xA6", base + 3));
  return items;
}
}  // namespace

TEST(ModelMenu, BaseReadyAndLargeAbsentOffersTheLargeDownloadAndRemove) {
  fakeHost host;
  host.choice = 0;
  modelAction(host);
  ASSERT_EQ(host.menus.size(), 1u);
  const modelMenu expected{
      command(baseLabel, 10, true),
      submenu("Download " + largeLabel, englishSources(20, false)),
      separator(),
      command("Remove Base\xE2\x80\xA6", 1),
  };
  EXPECT_EQ(host.menus[0], expected);
  EXPECT_TRUE(host.installs.empty());
  // The model display is synced once even though the menu was dismissed.
  EXPECT_EQ(host.syncs, 1);
}

TEST(ModelMenu, BothInstalledOffersUseOfTheOtherModel) {
  fakeHost host;
  host.installedFiles.insert(large().fileName);
  // The bare number 20 means using the second entry as it stands on disk.
  host.choice = 20;
  modelAction(host);
  ASSERT_EQ(host.menus.size(), 1u);
  ASSERT_EQ(host.menus[0].size(), 4u);
  EXPECT_EQ(host.menus[0][1], command("Use " + largeLabel, 20));
  // Neither a URL nor a local file: the installed file is taken as it is, without a download.
  EXPECT_EQ(host.installs, (std::vector<installCall>{{large().fileName, "", {}, false}}));
}

// The file of the failed model still counts as installed in the host, yet the menu has to offer
// its download and leave out both the separator and the removal.
TEST(ModelMenu, FailedRecheckOffersTheDownloadAgainAndNoRemoval) {
  fakeHost host;
  host.shownState = host.live = modelState::failed;
  host.installedFiles.insert(large().fileName);
  modelAction(host);
  ASSERT_EQ(host.menus.size(), 1u);
  const modelMenu expected{
      submenu("Download " + baseLabel, englishSources(10, false)),
      command("Use " + largeLabel, 20),
  };
  EXPECT_EQ(host.menus[0], expected);
}

TEST(ModelMenu, AbsentCurrentModelOffersDownloadsForBoth) {
  fakeHost host;
  host.shownState = host.live = modelState::absent;
  host.installedFiles.clear();
  // A proxy adds the direct mirror to the submenus of both entries.
  host.proxy = true;
  modelAction(host);
  ASSERT_EQ(host.menus.size(), 1u);
  const modelMenu expected{
      submenu("Download " + baseLabel, englishSources(10, true)),
      submenu("Download " + largeLabel, englishSources(20, true)),
  };
  EXPECT_EQ(host.menus[0], expected);
}

TEST(ModelMenu, ChineseMenuTexts) {
  fakeHost host;
  host.lang = "zh";
  host.proxy = true;
  modelAction(host);
  ASSERT_EQ(host.menus.size(), 1u);
  const modelMenu expected{
      command(baseLabel, 10, true),
      submenu("下载 " + largeLabel, {command("Hugging Face", 21), command("HF-Mirror（第三方镜像）", 22),
                                     command("HF-Mirror（第三方镜像 · 直连）", 24), command("从文件导入…", 23)}),
      separator(),
      command("移除 Base…", 1),
  };
  EXPECT_EQ(host.menus[0], expected);
}

// The button does something only if the shown and the live state agree. With downloading shown but
// ready live, for example, it neither cancels nor opens a menu; it only syncs, so that the caption
// catches up.
TEST(ModelMenu, ButtonActsOnlyWhileTheShownStateIsLive) {
  using enum modelState;
  struct press {
    std::optional<modelState> shown;
    modelState live;
    std::size_t menus;
    int cancels;
  } cases[] = {
      {absent, absent, 1, 0},
      {failed, failed, 1, 0},
      {ready, ready, 1, 0},
      {downloading, downloading, 0, 1},
      {checking, checking, 0, 0},
      {busy, busy, 0, 0},
      // The caption is stale: the download has just finished, or a transcription has started.
      {downloading, ready, 0, 0},
      {ready, busy, 0, 0},
      {downloading, checking, 0, 0},
      {std::nullopt, absent, 0, 0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const press& c = cases[i];
    // A new host for each case, so the counts start from zero.
    fakeHost host;
    host.shownState = c.shown;
    host.live = c.live;
    modelAction(host);
    EXPECT_EQ(host.menus.size(), c.menus) << "case " << i;
    EXPECT_EQ(host.cancels, c.cancels) << "case " << i;
    EXPECT_EQ(host.syncs, 1) << "case " << i;
    EXPECT_TRUE(host.installs.empty());
  }
}

// Each number is given to the host as the user's pick. With the second entry counting from 20, 21
// is its own URL, 22 the mirror and 24 the mirror with `direct` set; numbers that are not on offer
// must do nothing.
TEST(ModelMenu, CommandsStartTheChosenInstall) {
  struct pick {
    int command;
    std::vector<installCall> installs;
  } cases[] = {
      {21, {{large().fileName, large().url, {}, false}}},
      {22, {{large().fileName, large().mirror(), {}, false}}},
      {24, {{large().fileName, large().mirror(), {}, true}}},
      {0, {}},   // dismissed
      {10, {}},  // the current model's grayed item
      {11, {}},  // not in the menu: Base is current and ready
      {99, {}},
      {-1, {}},
  };
  for (const auto& c : cases) {
    fakeHost host;
    // Without a proxy 24 would not be in the menu and could not be carried out.
    host.proxy = true;
    host.choice = c.command;
    modelAction(host);
    EXPECT_EQ(host.installs, c.installs) << c.command;
    EXPECT_EQ(host.removes, 0) << c.command;
  }
}

TEST(ModelMenu, DirectMirrorIsNotCarriedOutWhenItWasNotOffered) {
  fakeHost host;
  // The same number starts an install when a proxy is set. Here it is absent from the menu, so the
  // pick is checked against what was offered.
  host.choice = 24;
  modelAction(host);
  EXPECT_TRUE(host.installs.empty());
}

TEST(ModelMenu, ImportShowsTheEntryDialogAndInstallsTheChosenFile) {
  fakeHost host;
  host.shownState = host.live = modelState::absent;
  host.installedFiles.clear();
  // 13 is the import of the first entry: 10 plus 3.
  host.choice = 13;
  host.file = std::filesystem::path("C:/Users/me/Downloads/whatever.bin");
  modelAction(host);
  ASSERT_EQ(host.dialogs.size(), 1u);
  // The dialog names the entry and its expected file, but the user may pick a file of any name, as
  // the path above shows.
  EXPECT_EQ(host.dialogs[0], (ui::importDialog{"Whisper Base \xC2\xB7 ggml-base.bin", "ggml-base.bin", "*.bin"}));
  EXPECT_EQ(host.installs, (std::vector<installCall>{{base().fileName, "", *host.file, false}}));

  fakeHost cancelled;
  cancelled.shownState = cancelled.live = modelState::absent;
  // The import of the second entry, with `file` left empty: the dialog opens, and closing it
  // installs nothing.
  cancelled.choice = 23;
  modelAction(cancelled);
  ASSERT_EQ(cancelled.dialogs.size(), 1u);
  EXPECT_EQ(cancelled.dialogs[0].title, "Whisper Large V3 Turbo \xC2\xB7 Q5_0 \xC2\xB7 ggml-large-v3-turbo-q5_0.bin");
  EXPECT_TRUE(cancelled.installs.empty());
}

TEST(ModelMenu, RemovalAsksFirstAndAlertsWhenTheManagerRefuses) {
  fakeHost declined;
  declined.choice = 1;
  declined.answerYes = false;
  modelAction(declined);
  EXPECT_EQ(declined.questions,
            std::vector<std::string>{"Remove Whisper Base?\nOther models and pairings will be kept."});
  // A declined question must stop before the manager is asked at all.
  EXPECT_EQ(declined.removes, 0);

  fakeHost removed;
  removed.choice = 1;
  modelAction(removed);
  EXPECT_EQ(removed.removes, 1);
  EXPECT_TRUE(removed.alerts.empty());

  // A transcription started while the question was open: the manager is no longer idle.
  fakeHost refused;
  refused.choice = 1;
  refused.removeResult = platform::error::of("model not idle");
  modelAction(refused);
  EXPECT_EQ(refused.removes, 1);
  EXPECT_EQ(refused.alerts,
            std::vector<std::string>{"Could not remove the model. Retry when transcription has finished."});
  // The sync still takes place after a refusal, and only once.
  EXPECT_EQ(refused.syncs, 1);
}

TEST(ModelMenu, RemovalTextsFollowTheLanguage) {
  EXPECT_EQ(ui::removalQuestion("zh", "Base"), "移除 Whisper Base 模型？\n其他模型和配对不受影响。");
  EXPECT_EQ(ui::removalQuestion("ja", "Base"), "Whisper Base を削除しますか？他のモデルと連携は保持されます。");
  // The name is inserted as text: a "%" in it is not read as a format.
  EXPECT_EQ(ui::removalQuestion("en", "50% %s"), "Remove Whisper 50% %s?\nOther models and pairings will be kept.");
  EXPECT_EQ(ui::removalFailure("zh"), "移除失败，请在转写结束后重试。");
}

namespace {
// Proxy settings come from the environment and the settings stand-in; each case runs in its
// own test process.
class ModelMenuProxy : public ::testing::Test {
protected:
  void SetUp() override {
    for (auto name : {"HTTPS_PROXY", "https_proxy", "NO_PROXY", "no_proxy"}) unsetenv(name);
    setInternetSettingsStandIn(std::nullopt);
  }
  // The same clearing afterwards keeps these settings from reaching later tests.
  void TearDown() override { SetUp(); }

  // Builds the menu with Base ready and the other entry not installed, so item 1 is the download
  // submenu of the large model. It holds three sources, or four with the direct mirror.
  static std::size_t downloadItems() {
    ui::modelMenuView view;
    view.language = "en";
    view.entries = catalog();
    view.shownModel = base();
    view.state = modelState::ready;
    view.windowsProxy = ui::windowsProxyInForce();
    view.installed = [](const modelSource& entry) { return entry == base(); };
    modelMenu menu = ui::buildModelMenu(view);
    return menu.at(1).items.size();
  }
};
}  // namespace

TEST_F(ModelMenuProxy, DirectMirrorOnlyWhileAWindowsProxyIsInForce) {
  EXPECT_EQ(downloadItems(), 3u);  // no settings at all
  // A proxy is entered but switched off, so it does not count.
  setInternetSettingsStandIn(models::internetSettings{false, "proxy:3128", ""});
  EXPECT_EQ(downloadItems(), 3u);
  // Switched on, but with proxies for http and ftp only. The downloads use https, so nothing is in
  // force for them.
  setInternetSettingsStandIn(models::internetSettings{true, "http=h1:80;ftp=h3:21", ""});
  EXPECT_EQ(downloadItems(), 3u);
  // One proxy for all protocols applies to https too, and the bypass for local names does not
  // change that.
  setInternetSettingsStandIn(models::internetSettings{true, "proxy:3128", "<local>"});
  EXPECT_EQ(downloadItems(), 4u);
  setenv("HTTPS_PROXY", "env:8080", 1);  // the environment's proxy wins over the Windows one
  EXPECT_EQ(downloadItems(), 3u);
}
