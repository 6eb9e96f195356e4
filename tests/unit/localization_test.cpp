#include <gtest/gtest.h>

#include <cctype>

#include "fake_desktop.h"
#include "language/localization.h"
#include "language/messages.h"

using language::localized;
using language::messageKeys;
using language::messageTable;

namespace {

// Matches don't overlap, since the search resumes behind the whole match: "%s%s" holds "%s" twice.
// `part` must not be empty, or the search would resume at the same place and never end.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

bool endsWith(const std::string& text, const std::string& end) {
  // The sizes are compared first because the subtraction is unsigned: with a text shorter than
  // `end` it would wrap around and `compare` would throw.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The letter after the single "&" of a menu text, upper-cased.
char accessKey(const std::string& text) {
  // The caller must have made sure that there is an "&". Without one, `find` gives npos, npos + 1
  // wraps to 0, and the first letter would pass for the access key.
  const auto at = text.find('&');
  // The cast to unsigned char is needed because `toupper` is undefined for negative values, which
  // bytes of UTF-8 text can be. "Re&voke all pairings…" gives 'V'.
  return static_cast<char>(std::toupper(static_cast<unsigned char>(text.at(at + 1))));
}

}  // namespace

TEST(MessageLanguage, MapsTagsOntoTheTenCodes) {
  struct {
    const char* tag;
    const char* fallback;
    const char* code;
  } cases[] = {
      {"pt-BR", "ko", "pt"},
      {"pt-BR", "en", "pt"},
      {"PT_br", "ko", "pt"},
      {"en-GB", "ko", "en"},
      {"EN", "ko", "en"},
      {"zh_TW", "en", "zh-Hant"},
      {"zh-HK", "en", "zh-Hant"},
      {"zh-mo", "en", "zh-Hant"},
      {"zh-Hant", "en", "zh-Hant"},
      {"zh-Hant-CN", "en", "zh-Hant"},
      {"zh-hant-tw", "en", "zh-Hant"},
      {"zh-tw-x", "en", "zh-Hant"},
      {"zh", "ja", "zh"},
      {"zh-CN", "ja", "zh"},
      {"zh-SG", "ja", "zh"},
      {"zh-Hans-TW", "ja", "zh"},
      {"zh-hans-hk", "ja", "zh"},
      {"zh-", "ja", "zh"},
      {"zh-xx", "ja", "zh"},
      {"ja-JP", "en", "ja"},
      {"ko", "en", "ko"},
      {"es-419", "en", "es"},
      {"fr_CA", "en", "fr"},
      {"de-AT", "en", "de"},
      {"RU", "en", "ru"},
      {"it-IT", "ko", "ko"},
      {"", "fr", "fr"},
      {"english", "de", "de"},
      {"-en", "de", "de"},
      {"zh-Hant", "whatever", "zh-Hant"},
      {"\xE2\x84\xAA"
       "O",
       "en", "ko"},               // KELVIN SIGN lowers to "k"
      {"j\xC3\xA1", "en", "en"},  // non-ASCII letters never match a code
  };
  for (const auto& c : cases) EXPECT_EQ(language::messageLanguage(c.tag, c.fallback), c.code) << c.tag;
}

TEST(MessageLanguage, UnknownTagReturnsTheFallbackUnchanged) {
  // The fallback isn't checked against the known codes; whatever the caller passes comes back.
  EXPECT_EQ(language::messageLanguage("it-IT", "not-a-code"), "not-a-code");
}

TEST(Localized, ResolvesEachLanguage) {
  const std::string chinese = "Tallowick Mobile  /  Windows 接收端";
  const std::string english = "Windows receiver";
  struct {
    const char* language;
    std::string text;
  } cases[] = {
      {"ja", "Windows レシーバー"},
      {"ru", "Приёмник для Windows"},
      {"en", english},
      {"zh", chinese},
      {"it", english},
      {"", english},
      {"JA", english},  // codes are compared case-sensitively
  };
  for (const auto& c : cases) EXPECT_EQ(localized(c.language, chinese, english), c.text) << c.language;
}

TEST(Localized, TitlePairHasNoRow) {
  // No row is stored under this English title, so French and Japanese get the English argument,
  // and "zh" still gets the Chinese one.
  EXPECT_EQ(localized("fr", "羽驿", "Tallowick Mobile"), "Tallowick Mobile");
  EXPECT_EQ(localized("ja", "羽驿", "Tallowick Mobile"), "Tallowick Mobile");
  EXPECT_EQ(localized("zh", "羽驿", "Tallowick Mobile"), "羽驿");
}

TEST(Localized, NonKeyComesBackAsEnglish) {
  EXPECT_EQ(localized("de", "某", "Not a key in the table"), "Not a key in the table");
  // The trailing space alone makes this miss the row of "Listening", which would have given
  // "Bereit".
  EXPECT_EQ(localized("de", "某", "Listening "), "Listening ");  // keys match exactly
}

TEST(Localized, TraditionalChineseConvertsTheChineseText) {
  fakeDesktop desktop;  // its mapping service turns 汉 into 漢
  EXPECT_EQ(localized("zh-Hant", "汉字", "Listening", desktop), "漢字");
  EXPECT_EQ(localized("zh", "汉字", "Listening", desktop), "汉字");
  EXPECT_EQ(localized("de", "汉字", "Listening", desktop), "Bereit");
  // The same text has already been converted above, so a cache would leave this count unchanged by
  // the next call.
  const int calls = desktop.mapStringCalls;
  localized("zh-Hant", "汉字", "Listening", desktop);
  EXPECT_EQ(desktop.mapStringCalls, calls + 1);  // converted on every call, nothing cached
}

TEST(Localized, FailedConversionKeepsTheSimplifiedText) {
  // The host's own mapping service fails every conversion.
  EXPECT_EQ(localized("zh-Hant", "等待连接", "Listening"), "等待连接");
}

TEST(Filled, ReplacesEachPlaceholderInTurnAsText) {
  struct {
    const char* text;
    std::initializer_list<std::string_view> values;
    const char* filled;
  } cases[] = {
      {"%s MB or %s MB", {"148", "574"}, "148 MB or 574 MB"},
      {"%sMB 또는 %sMB", {"148", "574"}, "148MB 또는 574MB"},
      {"Remove %s?", {"%s %d"}, "Remove %s %d?"},  // a value is neither a format nor filled again
      {"%s and %s", {"one"}, "one and %s"},        // too few values
      {"after %s s", {"60", "extra"}, "after 60 s"},
      {"no placeholder", {"x"}, "no placeholder"},
  };
  for (const auto& c : cases) EXPECT_EQ(language::filled(c.text, c.values), c.filled) << c.text;
}

TEST(UiLanguage, FollowsTheWindowsLanguageIdentifier) {
  struct {
    std::uint16_t id;
    const char* code;
  } cases[] = {
      {0x0404, "zh-Hant"}, {0x0C04, "zh-Hant"}, {0x1404, "zh-Hant"}, {0x7C04, "zh-Hant"}, {0x0804, "zh"},
      {0x1004, "zh"},      {0x0004, "zh"},      {0x0416, "pt"},      {0x0816, "pt"},      {0x0410, "en"},
      {0x0409, "en"},      {0x0407, "de"},      {0x080A, "es"},      {0x0C0C, "fr"},      {0x0411, "ja"},
      {0x0412, "ko"},      {0x0419, "ru"},      {0x0000, "en"},      {0xFC04, "zh"},      {0x0807, "de"},
  };
  for (const auto& c : cases) EXPECT_EQ(language::uiLanguageFor(c.id), c.code) << std::hex << c.id;
}

TEST(MessageTable, HoldsEveryStoredRowOnce) {
  EXPECT_EQ(messageTable().size(), language::messageRowCount);
  for (const auto key : messageKeys) EXPECT_EQ(messageTable().count(std::string(key)), 1u) << key;
  EXPECT_EQ(messageKeys[0], "Use ");
  EXPECT_EQ(messageKeys[28], "Choose a model \u00B7 %s MB or %s MB");
  EXPECT_EQ(messageKeys[69], "Remove Whisper %s?\nOther models and pairings will be kept.");
  EXPECT_EQ(messageKeys[75], "Check disk space and permissions.");
}

TEST(MessageTable, TranslationsKeepTheKeysStructure) {
  const char* latinNames[] = {"Tallowick Mobile", "Whisper", "HF-Mirror", "Hugging Face", "Windows", "Wi-Fi", "IPv4"};
  for (const auto& [key, row] : messageTable()) {
    for (std::size_t place = 0; place < language::tableLanguageCount; ++place) {
      // A row holds its texts in the order of `tableLanguages`, so the same index gives the text
      // and its language.
      const std::string& text = row[place];
      const std::string_view language = language::tableLanguages[place];
      SCOPED_TRACE(std::string(language) + ": " + key + " -> " + text);
      ASSERT_FALSE(text.empty());
      // Holds even for a key with a line break, such as the one that starts with "Remove Whisper
      // %s?".
      EXPECT_EQ(text.find('\n'), std::string::npos);
      // A text must take as many inserted values as its key, neither more nor fewer.
      EXPECT_EQ(occurrences(text, "%s"), occurrences(key, "%s"));
      EXPECT_EQ(occurrences(text, "&"), occurrences(key, "&"));
      // Japanese and Korean texts keep the Latin access key of the English one in brackets at the
      // end: "Re&voke all pairings…" requires "(&V)" or "(&V)…". Other languages may choose
      // another letter, as "ö&ffnen" does for "&Open".
      if (key.find('&') != std::string::npos && (language == "ja" || language == "ko")) {
        const std::string suffix = std::string("(&") + accessKey(key) + ")";
        EXPECT_TRUE(endsWith(text, suffix) || endsWith(text, suffix + "…")) << suffix;
      }
      // Compared in both directions, so a translation may neither lose the final space of a key
      // like "Use " nor gain one.
      EXPECT_EQ(endsWith(text, " "), endsWith(key, " "));
      if (endsWith(key, "…")) {
        EXPECT_TRUE(endsWith(text, "…"));
      }
      // Names stay in Latin letters in each language, also where the text around them is in
      // another script.
      for (const char* name : latinNames) {
        if (key.find(name) != std::string::npos) {
          EXPECT_NE(text.find(name), std::string::npos) << name;
        }
      }
      // A key that mentions 148 is taken to mention 574 as well, as the one about choosing a model
      // does.
      if (key.find("148") != std::string::npos) {
        EXPECT_NE(text.find("148"), std::string::npos);
        EXPECT_NE(text.find("574"), std::string::npos);
      }
    }
  }
}

TEST(MessageTable, TellingRowsStandAsWritten) {
  struct {
    const char* key;
    language::translationRow translations;
  } rows[] = {
      {"Windows receiver",
       {"Windows レシーバー", "Windows 수신기", "Receptor para Windows", "Receptor para Windows", "Récepteur Windows",
        "Windows-Empfänger", "Приёмник для Windows"}},
      {"Listening", {"接続待ち", "연결 대기", "En espera", "Aguardando", "En attente", "Bereit", "Ожидание"}},
      {"Scan with the app. Keep this code private. It hides automatically after %s seconds.",
       {"アプリでスキャンしてください。コードは共有しないでください。%s 秒後に消えます。",
        "앱으로 스캔하세요. 코드를 공유하지 마세요. %s초 후 숨겨집니다.",
        "Escanea con la app. No compartas el código. Se ocultará en %s s.",
        "Leia pelo app. Não compartilhe o código. Ele some em %s s.",
        "Scannez avec l\u2019appli. Ne partagez pas le code. Il disparaît après %s s.",
        "Mit der App scannen. Code nicht teilen. Er verschwindet nach %s s.",
        "Сканируйте в приложении. Никому не показывайте код. Он исчезнет через %s с."}},
      {"&Open Tallowick Mobile",
       {"Tallowick Mobile を開く(&O)", "Tallowick Mobile 열기(&O)", "&Abrir Tallowick Mobile",
        "&Abrir Tallowick Mobile", "&Ouvrir Tallowick Mobile", "Tallowick Mobile ö&ffnen",
        "&Открыть Tallowick Mobile"}},
      {"&Resume input",
       {"入力を再開(&R)", "입력 재개(&R)", "&Reanudar entrada", "&Retomar entrada", "&Reprendre la saisie",
        "Eingabe fort&setzen", "&Возобновить ввод"}},
      {"&Pause input",
       {"入力を一時停止(&P)", "입력 일시 중지(&P)", "&Pausar entrada", "&Pausar entrada", "&Suspendre la saisie",
        "Eingabe &pausieren", "&Приостановить ввод"}},
      {"Re&voke all pairings\u2026",
       {"すべての連携を解除(&V)…", "모든 페어링 해제(&V)…", "&Desvincular todos…", "&Desvincular todos…",
        "Tout &dissocier…", "Alle &entkoppeln…", "Отменить все &сопряжения…"}},
      {"E&xit Tallowick Mobile",
       {"Tallowick Mobile を終了(&X)", "Tallowick Mobile 종료(&X)", "&Salir de Tallowick Mobile",
        "&Sair do Tallowick Mobile", "&Quitter Tallowick Mobile", "Tallowick Mobile &beenden",
        "Вы&ход из Tallowick Mobile"}},
      {"Remove Whisper %s?\nOther models and pairings will be kept.",
       {"Whisper %s を削除しますか？他のモデルと連携は保持されます。",
        "Whisper %s 모델을 삭제할까요? 다른 모델과 페어링은 유지됩니다.",
        "¿Eliminar Whisper %s? Se conservan los demás modelos y vínculos.",
        "Excluir Whisper %s? Os outros modelos e vínculos serão mantidos.",
        "Supprimer Whisper %s ? Les autres modèles et associations seront conservés.",
        "Whisper %s entfernen? Andere Modelle und Kopplungen bleiben erhalten.",
        "Удалить Whisper %s? Другие модели и сопряжения сохранятся."}},
  };
  for (const auto& row : rows) {
    const auto found = messageTable().find(row.key);
    ASSERT_NE(found, messageTable().end()) << row.key;
    EXPECT_EQ(found->second, row.translations) << row.key;
  }
}
