// One short localised sentence for every failed backend call. A code becomes a text through the
// caller's own code table (its lookup), then the common table, then the caller's fallback sentence;
// a failure without a code shows its own text only when it is a readable sentence the client raised
// itself, never a gRPC message or a raw transport text.
//
//   describeError(std::current_exception(), fallback, &signInErrorTextForCode, texts)
//   describeResponseError(answer.errorcode(), fallback, myScreenTexts, texts, answer.message())
//
// Every text exists in en, ru, zh and ar; the texts object's language picks one (Chinese, Russian,
// English, and Arabic for any other). Nothing here throws or keeps state.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/api/errors/error_codes.h"
#include "app/shell/l10n/app_localizations.h"

namespace zelvo {

// A screen's own code table: the text for an exactly matching code, or none. An empty function is a
// table without rows.
using ErrorTextLookup = std::function<std::optional<QString>(const AppLocalizations& texts, std::string_view code)>;

// The codes every subsystem shares: user not found, sign in again, device removed, the version-policy
// texts and the payment service being unavailable.
std::optional<QString> commonErrorTextForCode(const AppLocalizations& texts, std::string_view code);

// The common table, then the Telegram sign-in and confirmation texts.
std::optional<QString> telegramErrorTextForCode(const AppLocalizations& texts, std::string_view code);

// The common table, then the Telegram texts, then the sign-in texts.
std::optional<QString> signInErrorTextForCode(const AppLocalizations& texts, std::string_view code);

// The text for a thrown failure: with a code, the lookup's text, else the common text, else the
// fallback. Without a code, a readable sentence that is neither a gRPC error nor a transport failure
// is shown as it is; anything else gives the fallback.
QString describeError(const Failure& failure, const QString& fallback, const ErrorTextLookup& lookup,
                      const AppLocalizations& texts);

// The text for an answer that came back with `success` false. A non-empty (trimmed) errorCode asks
// only the lookup, else the fallback. Without one, a known server message's code asks the lookup,
// then the common table, then the fallback; an empty or unknown message gives the fallback.
QString describeResponseError(std::string_view errorCode, const QString& fallback, const ErrorTextLookup& lookup,
                              const AppLocalizations& texts, std::string_view message);

// "Could not complete sign-in. Try again." in the texts object's language.
QString signInFallbackText(const AppLocalizations& texts);

// describeError with the sign-in table and fallback, in the given or the current language.
QString signInErrorTextFor(const Failure& failure, const AppLocalizations& texts);
QString signInErrorTextFor(const Failure& failure);

// describeResponseError with the sign-in table and fallback, in the given or the current language.
QString signInErrorMessage(std::string_view errorCode, std::string_view message, const AppLocalizations& texts);
QString signInErrorMessage(std::string_view errorCode, std::string_view message);

}  // namespace zelvo
