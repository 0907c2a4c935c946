// The controller of the Telegram sign-in screen: creates a challenge when the screen opens, polls it
// every 2 seconds (one poll in flight at most), finishes once Telegram confirmed it, and cancels a
// pending challenge on the server when the user leaves or asks for a new one.
//
// Sign-in mode exchanges the confirmed challenge for a session through the account store; link mode
// (an `onConfirmed` operation given) hands it to the caller, which does its own call with it. The
// screen ends with `finished(true)` (signed in or linked) or `finished(false)` (the device-limit step
// is pending); a failure shows on the screen and never ends it.
#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QCoro/QCoroTask>

#include "app/account/telegram/telegram_auth_challenge.h"
#include "app/account/telegram/telegram_free_proxy_resolver.h"
#include "engine/async/alive_guard.h"
#include "engine/async/scheduler.h"

namespace zelvo {

class AccountStore;
class AppLocalizations;
class Clock;

// The account store's side of the screen. Each function must stay callable after the screen is gone
// (the cancellation of a pending challenge runs on after it).
struct TelegramChallengeCalls {
    std::function<QCoro::Task<TelegramAuthChallenge>()> create;
    std::function<QCoro::Task<TelegramAuthChallenge>(TelegramAuthChallenge)> poll;
    std::function<QCoro::Task<TelegramAuthChallenge>(TelegramAuthChallenge)> cancel;
    // The exchange (sign-in mode): true once signed in.
    std::function<QCoro::Task<bool>(TelegramAuthChallenge, bool registration)> exchange;
    // After a failed exchange: whether the device-limit step is pending, and the store's error text.
    std::function<bool()> deviceLimitPending;
    std::function<std::optional<QString>()> sessionError;

    // The calls of `store`, which must outlive every call.
    static TelegramChallengeCalls of(AccountStore& store);
};

// Opens a link in another application: true when the system opened it.
using TelegramLinkOpener = std::function<QCoro::Task<bool>(std::string link)>;
// Link mode: none for success, else a text describing the failure.
using TelegramOnConfirmed = std::function<QCoro::Task<std::optional<QString>>(TelegramAuthChallenge)>;
// Resolves the free-proxy short link to a proxy link.
using TelegramProxyResolve = std::function<QCoro::Task<std::string>(std::string shortLink)>;

struct TelegramSignInDependencies {
    TelegramChallengeCalls calls;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<Clock> clock;
    bool registration = false;
    std::string defaultBot = std::string(kDefaultTelegramBot);
    std::string freeProxyLink = std::string(kFreeTelegramProxyLink);
    TelegramLinkOpener openLink;
    TelegramOnConfirmed onConfirmed;  // empty: sign-in mode
    TelegramProxyResolve resolveProxy;  // empty: resolveFreeTelegramProxy with the system's roots
};

// The "Expires" row: "Unknown" without an expiry, "Already expired" once past it, else minutes and
// two-digit seconds ("75m 03s"; minutes are neither padded nor capped).
QString formatChallengeTimeLeft(const std::optional<std::chrono::system_clock::time_point>& expiry,
                                std::chrono::system_clock::time_point now, const AppLocalizations& texts);

// What ended the challenge, for the error line: cancelled, expired or used; the challenge's message
// for any other phase.
QString challengeEndedText(const TelegramAuthChallenge& challenge, const AppLocalizations& texts);

class TelegramSignInScreenState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPollInterval{2000};

    explicit TelegramSignInScreenState(TelegramSignInDependencies dependencies);
    // Leaving the screen: dispose().
    ~TelegramSignInScreenState() override;

    // Creates the first challenge. Called once by the screen when it opens.
    void start();

    const std::optional<TelegramAuthChallenge>& challenge() const { return challenge_; }
    bool creating() const { return creating_; }
    bool openingTelegram() const { return openingTelegram_; }
    bool resolvingProxy() const { return resolvingProxy_; }
    bool polling() const { return polling_; }
    bool finishing() const { return finishing_; }
    bool done() const { return done_; }
    const std::optional<QString>& errorText() const { return errorText_; }
    const std::optional<QString>& infoText() const { return infoText_; }
    bool registration() const { return dependencies_.registration; }
    bool linkMode() const { return static_cast<bool>(dependencies_.onConfirmed); }
    const std::string& defaultBot() const { return dependencies_.defaultBot; }
    std::chrono::system_clock::time_point now() const;

    // The controls' enabled states.
    bool canOpenTelegram() const { return !creating_ && !finishing_; }
    bool canCheckStatus() const { return !creating_ && !finishing_; }
    bool canRequestNew() const { return !creating_; }

    // "New request" (and the first creation). A pending challenge it replaces is cancelled on the
    // server first.
    QCoro::Task<> createChallenge();
    // A timer tick or "Check status": one poll unless one is in flight or the challenge is finishing.
    QCoro::Task<> poll();
    QCoro::Task<> finish();
    // The main button: the bot links, tried in order until one opens.
    QCoro::Task<> openTelegram();
    // The free-proxy button: resolves the short link and opens the proxy; one resolution at a time.
    QCoro::Task<> openFreeProxy();
    // Stops polling and, unless the screen ended with a result, cancels a pending challenge without
    // waiting. Runs once.
    void dispose();

    // The texts the state sets, for the gallery and tests.
    static QString pollFailedText(const AppLocalizations& texts);

signals:
    void changed();
    // The screen ends with this result.
    void finished(bool result);
    // Link mode: a failure of the caller's operation, shown for 4 seconds.
    void snack(const QString& text);

private:
    void startPolling();
    void stopPolling();
    void cancelQuietly(TelegramAuthChallenge challenge);
    void setError(std::optional<QString> text);
    const AppLocalizations& texts() const;

    TelegramSignInDependencies dependencies_;
    std::optional<TelegramAuthChallenge> challenge_;
    std::optional<TimerId> pollTimer_;
    bool creating_ = true;
    bool createInFlight_ = false;
    bool openingTelegram_ = false;
    bool resolvingProxy_ = false;
    bool polling_ = false;
    bool finishing_ = false;
    bool done_ = false;
    bool disposed_ = false;
    std::optional<QString> errorText_;
    std::optional<QString> infoText_;
    AliveGuard alive_;
};

}  // namespace zelvo
