#pragma once

// Which language a short text the user wrote is in (a shared work's name and description), so the
// market can record where its translations start from. Script tests first (kana, Hangul, a Han
// share of a quarter or more, Arabic, Cyrillic), then a vote of small word lists. Only the first
// 400 user-perceived characters are examined. No state; callable from any thread.

#include <QString>
#include <optional>

// A language code ("ja", "ko", "zh-Hant", "zh-Hans", "ar", "ru", "vi", "tr", "pl", "nl", "pt-BR",
// "es", "fr", "it", "de", "en"), or none when the text gives no clue.
std::optional<QString> guessTextLanguage(const QString& text);
