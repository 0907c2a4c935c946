// The four languages of the app and the routines that map any locale tag ("zh_Hant_TW", "EN_us",
// "de-DE") to one of them. English is the fallback of every resolution.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace zelvo {

enum class AppLanguage { en, ru, zh, ar };

// The app frame's supported locales, in this order.
inline constexpr std::array<AppLanguage, 4> kSupportedAppLanguages{AppLanguage::en, AppLanguage::ru, AppLanguage::zh,
                                                                   AppLanguage::ar};

// "en", "ru", "zh" or "ar".
std::string languageCode(AppLanguage language);

// Trims, reads "_" as "-", and maps the first subtag (any letter case) to one of the four; none for
// an empty text or another language. Region and script subtags are dropped.
std::optional<AppLanguage> normalizeAppLocale(const std::optional<std::string>& text);

// None stays none; else the language of the locale's tag, when it is one of the four.
std::optional<AppLanguage> supportedLocaleOf(const std::optional<std::string>& localeTag);

// The first locale of the list that is one of the four; English otherwise. A missing list is empty.
AppLanguage resolveFromPreferredLocales(const std::optional<std::vector<std::string>>& locales);

// The stored language when it is one of the four, else the system's preferred locales.
AppLanguage resolveAppLocale(const std::optional<std::string>& stored,
                             const std::optional<std::vector<std::string>>& systemLocales);
AppLanguage resolveAppLocale(std::optional<AppLanguage> stored,
                             const std::optional<std::vector<std::string>>& systemLocales);

// The system's preferred locales, most preferred first ("ru-RU", "en-US", ...).
std::vector<std::string> systemPreferredLocales();

}  // namespace zelvo
