/*
 * Runs a Telegram sign-in attempt from requesting a challenge to reporting its result.
 * createChallenge() obtains a challenge and starts polling; poll() merges the answers into
 * challenge_, and a confirmed phase hands over to finish(), which either exchanges the challenge
 * for a session or runs the caller's onConfirmed, then emits finished on success. These coroutines
 * share in-flight flags that keep them from re-entering, and after a wait they test the alive
 * token before touching members. Progress reaches the view through errorText_, infoText_ and the
 * changed signal, and dispose() ends the attempt, withdrawing a challenge that is still pending.
 */
#include "app/account/telegram/telegram_sign_in_screen_state.h"

#include "app/account/store/account_store.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/clock.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "TelegramSignIn";

// The texts of each constant are ordered English, Russian, Chinese, Arabic. poll() picks between
// this one and kConfirmedLink by linkMode().
constexpr LocalizedText kConfirmedSignIn{"Telegram confirmed sign-in. Finishing authorization...",
                                         "Telegram подтвердил вход. Завершаем авторизацию...",
                                         "Telegram 已确认登录。正在完成授权...", "أكد Telegram الدخول. جار إنهاء التفويض..."};
constexpr LocalizedText kConfirmedLink{"Telegram confirmed. Linking the account...",
                                       "Telegram подтверждён. Привязываем аккаунт...", "Telegram 已确认。正在绑定账号...",
                                       "تم تأكيد Telegram. جار ربط الحساب..."};
constexpr LocalizedText kPollFailed{"Connection was interrupted. Zelvo will keep checking automatically.",
                                    "Связь прервалась. Zelvo продолжит проверку автоматически.",
                                    "与服务器的连接中断。Zelvo 会自动继续检查。",
                                    "انقطع الاتصال بالخادم. سيواصل Zelvo التحقق تلقائيا."};
constexpr LocalizedText kTelegramOpening{
    "Telegram will open separately. Send the message to the bot, then return here.",
    "Telegram откроется отдельно. Отправьте сообщение боту и вернитесь сюда.",
    "Telegram 将单独打开。请把消息发送给机器人，然后回到这里。",
    "سيفتح Telegram بشكل منفصل. أرسل الرسالة إلى الروبوت ثم عد إلى هنا."};
constexpr LocalizedText kProxyOpened{
    "Free proxy opened in Telegram. Tap Connect there, return here, and continue signing in.",
    "Бесплатный прокси открыт в Telegram. Нажмите «Подключить», вернитесь сюда и продолжайте вход.",
    "免费代理已在 Telegram 打开。点击 Connect 后回到这里继续登录。",
    "تم فتح البروكسي المجاني في Telegram. اضغط Connect هناك، ثم عد إلى هنا وأكمل الدخول."};
constexpr LocalizedText kRequestCancelled{"This sign-in request was cancelled. Create a new one and try again.",
                                          "Запрос входа отменён. Создайте новый и попробуйте снова.",
                                          "此登录请求已取消。请创建新请求后重试。",
                                          "تم إلغاء طلب الدخول. أنشئ طلبا جديدا وحاول مرة أخرى."};
constexpr LocalizedText kRequestExpired{"This sign-in request expired. Create a new one and try again.",
                                        "Запрос входа истёк. Создайте новый и попробуйте снова.",
                                        "此登录请求已过期。请创建新请求后重试。",
                                        "انتهت صلاحية طلب الدخول. أنشئ طلبا جديدا وحاول مرة أخرى."};
constexpr LocalizedText kRequestUsed{"This request has already been used. Create a new one if sign-in did not finish.",
                                     "Этот запрос уже использован. Если вход не завершился, создайте новый.",
                                     "此请求已被使用。如果登录未完成，请创建新请求。",
                                     "تم استخدام هذا الطلب بالفعل. أنشئ طلبا جديدا إذا لم يكتمل الدخول."};
// The fallback for both branches of finish(), used when the failure brings no text of its own or
// only whitespace.
constexpr LocalizedText kFinishFailed{"Could not finish Telegram sign-in.", "Не удалось завершить вход через Telegram.",
                                      "无法完成 Telegram 登录。", "تعذر إكمال الدخول عبر Telegram."};
constexpr LocalizedText kNoLinkToOpen{"Could not prepare Telegram sign-in. Try again.",
                                      "Не получилось подготовить вход через Telegram. Попробуйте ещё раз.",
                                      "无法准备 Telegram 登录。请重试。", "تعذر تجهيز الدخول عبر Telegram. حاول مرة أخرى."};
constexpr LocalizedText kNoLinkOpened{"Could not open Telegram. Check that the app is installed.",
                                      "Не получилось открыть Telegram. Проверьте, что приложение установлено.",
                                      "无法打开 Telegram。请确认已安装应用。", "تعذر فتح Telegram. تأكد من تثبيت التطبيق."};
constexpr LocalizedText kProxyNotOpened{"Could not open the free proxy.", "Не получилось открыть бесплатный прокси.",
                                        "无法打开免费代理。", "تعذر فتح البروكسي المجاني."};
constexpr LocalizedText kTimeUnknown{"Unknown", "Неизвестно", "未知", "غير معروف"};
constexpr LocalizedText kTimePast{"Already expired", "Уже истёк", "已过期", "انتهت الصلاحية"};

// Both parameters are taken by value so that they live in the coroutine frame: dispose() starts
// this from the destructor, and the call then continues without the state object.
QCoro::Task<> cancelIgnoringOutcome(std::function<QCoro::Task<TelegramAuthChallenge>(TelegramAuthChallenge)> cancel,
                                    TelegramAuthChallenge challenge) {
    auto cancelling = cancel(std::move(challenge));
    // settle turns a thrown failure into an outcome, so a failed cancel ends in a debug line and
    // never reaches the page.
    auto outcome = co_await settle(std::move(cancelling));
    if (!outcome.ok()) Log::debug(kTag, "Cancelling the Telegram challenge failed; ignored");
}

// Copies what it needs: it may run on after the screen is gone.
QCoro::Task<> resolveAndOpenProxy(TelegramProxyResolve resolve, TelegramLinkOpener open, std::string shortLink,
                                  QString notOpened) {
    auto resolving = resolve(std::move(shortLink));
    // A failure to resolve propagates from here with its own error; notOpened covers only a
    // missing opener or one that answers false. openFreeProxy() settles this coroutine and shows
    // whichever error comes out.
    const std::string proxy = co_await std::move(resolving);
    if (!open) throw Error(notOpened.toStdString());
    auto opening = open(proxy);
    const bool opened = co_await std::move(opening);
    if (!opened) throw Error(notOpened.toStdString());
}

}  // namespace

// Binds the calls to a real account store. The lambdas hold the store by reference and are copied
// into running coroutines, so the store must outlive those copies as well as the returned object.
TelegramChallengeCalls TelegramChallengeCalls::of(AccountStore& store) {
    TelegramChallengeCalls calls;
    calls.create = [&store] { return store.createTelegramChallenge(); };
    calls.poll = [&store](TelegramAuthChallenge c) { return store.pollTelegramChallenge(std::move(c)); };
    calls.cancel = [&store](TelegramAuthChallenge c) { return store.cancelTelegramChallenge(std::move(c)); };
    // The registration flag selects the store operation; both yield the same kind of answer, which
    // finish() reads as signed in or not.
    calls.exchange = [&store](TelegramAuthChallenge c, bool registration) {
        return registration ? store.registerWithTelegramChallenge(std::move(c))
                            : store.exchangeTelegramChallenge(std::move(c));
    };
    calls.deviceLimitPending = [&store] { return store.pendingDeviceLimit().value().has_value(); };
    calls.sessionError = [&store] { return store.sessionErrorText(); };
    return calls;
}

// Formats the remaining time as whole minutes and two-digit seconds. With 125.9 seconds left,
// minutes is 2 and seconds is 125 % 60 = 5, giving "2m 05s" in English. There is no hours part:
// 3725 seconds gives "62m 05s".
QString formatChallengeTimeLeft(const std::optional<std::chrono::system_clock::time_point>& expiry,
                                std::chrono::system_clock::time_point now, const AppLocalizations& texts) {
    using namespace std::chrono;
    if (!expiry) return pick(texts, kTimeUnknown);
    const auto left = duration_cast<microseconds>(*expiry - now);
    // Exactly zero left is not yet past and shows as "0m 00s". The cast truncates toward zero, so
    // an expiry missed by less than a microsecond also counts as zero.
    if (left < microseconds::zero()) return pick(texts, kTimePast);
    const auto minutes = duration_cast<std::chrono::minutes>(left).count();
    const auto seconds = duration_cast<std::chrono::seconds>(left).count() % 60;
    // Padded into a string first, because passing the number straight to the templates below would
    // drop the leading zero.
    const QString twoDigits = QStringLiteral("%1").arg(seconds, 2, 10, QLatin1Char('0'));
    switch (texts.language()) {
        case AppLanguage::ru: return QStringLiteral("%1м %2с").arg(minutes).arg(twoDigits);
        case AppLanguage::zh: return QStringLiteral("%1分 %2秒").arg(minutes).arg(twoDigits);
        case AppLanguage::en: return QStringLiteral("%1m %2s").arg(minutes).arg(twoDigits);
        // Arabic units, and also the result for any language not listed above.
        default: return QStringLiteral("%1د %2ث").arg(minutes).arg(twoDigits);
    }
}

// Phases without a fixed text here fall back to the message the challenge itself carries, which
// poll() refreshes with every accepted answer.
QString challengeEndedText(const TelegramAuthChallenge& challenge, const AppLocalizations& texts) {
    switch (challenge.phase) {
        case TelegramAuthChallengePhase::canceled: return pick(texts, kRequestCancelled);
        case TelegramAuthChallengePhase::expired: return pick(texts, kRequestExpired);
        case TelegramAuthChallengePhase::consumed: return pick(texts, kRequestUsed);
        default: return challenge.message;
    }
}

QString TelegramSignInScreenState::pollFailedText(const AppLocalizations& texts) { return pick(texts, kPollFailed); }

TelegramSignInScreenState::TelegramSignInScreenState(TelegramSignInDependencies dependencies)
    : dependencies_(std::move(dependencies)) {
    // A caller may supply its own resolver; otherwise this default is installed, so
    // openFreeProxy() can call resolveProxy without checking it.
    if (!dependencies_.resolveProxy) {
        dependencies_.resolveProxy = [](std::string shortLink) {
            TelegramFreeProxyResolver resolver;
            resolver.shortLink = std::move(shortLink);
            return resolveFreeTelegramProxy(std::move(resolver));
        };
    }
}

// dispose() does nothing the second time, so it may already have been called explicitly before
// destruction.
TelegramSignInScreenState::~TelegramSignInScreenState() { dispose(); }

const AppLocalizations& TelegramSignInScreenState::texts() const { return currentAppLocalizations(); }

std::chrono::system_clock::time_point TelegramSignInScreenState::now() const {
    return dependencies_.clock ? dependencies_.clock->now() : std::chrono::system_clock::now();
}

void TelegramSignInScreenState::start() { spawn(createChallenge(), "TelegramSignInScreenState.createChallenge"); }

// Can be called with no timer running; startPolling() and several end paths rely on that.
void TelegramSignInScreenState::stopPolling() {
    if (pollTimer_ && dependencies_.scheduler) dependencies_.scheduler->cancel(*pollTimer_);
    pollTimer_.reset();
}

void TelegramSignInScreenState::startPolling() {
    // Drops the previous timer first, so at most one periodic poll exists however often polling is
    // restarted.
    stopPolling();
    if (dependencies_.scheduler) {
        // The callback uses this, hence the alive guard around it. Without a scheduler there is no
        // timer, and only the single poll below runs.
        pollTimer_ = dependencies_.scheduler->schedulePeriodic(kPollInterval, alive_.guard([this] {
            spawn(poll(), "TelegramSignInScreenState.poll");
        }));
    }
    // Polls at once instead of waiting a full interval for the first answer. If an older poll is
    // still in flight, this one returns immediately and the next tick takes over.
    spawn(poll(), "TelegramSignInScreenState.poll");
}

void TelegramSignInScreenState::cancelQuietly(TelegramAuthChallenge challenge) {
    if (!dependencies_.calls.cancel) return;
    spawn(cancelIgnoringOutcome(dependencies_.calls.cancel, std::move(challenge)),
          "TelegramSignInScreenState.cancel");
}

QCoro::Task<> TelegramSignInScreenState::createChallenge() {
    // A second request while one is in flight is dropped, not queued.
    if (disposed_ || createInFlight_) co_return;
    const auto alive = alive_.token();
    stopPolling();
    // The request being replaced would otherwise stay open on the server until it expires.
    if (challenge_ && challenge_->phase == TelegramAuthChallengePhase::pending) {
        cancelQuietly(*challenge_);
        // Marked locally without waiting for the server, so that if the new request fails, neither
        // a retry nor dispose() cancels the same challenge again.
        challenge_->phase = TelegramAuthChallengePhase::canceled;
    }
    createInFlight_ = true;
    creating_ = true;
    errorText_.reset();
    infoText_.reset();
    emit changed();

    const auto create = dependencies_.calls.create;  // a copy: the call may outlive this object
    auto creating = create();
    auto outcome = co_await settle(std::move(creating));
    // The token is tested first because disposed_ is itself a member and must not be read once the
    // object is gone.
    if (!alive || disposed_) co_return;
    createInFlight_ = false;
    creating_ = false;
    if (!outcome.ok()) {
        // The old challenge, if any, stays in challenge_ and polling stays stopped until a later
        // call succeeds.
        errorText_ = telegramErrorText(outcome.error());
        emit changed();
        co_return;
    }
    challenge_ = std::move(outcome).value();
    // Whatever was said about the challenge it replaces is over.
    errorText_.reset();
    infoText_.reset();
    emit changed();
    startPolling();
}

QCoro::Task<> TelegramSignInScreenState::poll() {
    // Timer ticks that arrive during a slow poll, or while finish() runs, end here, so answers are
    // never processed in parallel.
    if (!challenge_ || polling_ || finishing_ || disposed_) co_return;
    const auto alive = alive_.token();
    polling_ = true;
    // A snapshot, because challenge_ can be replaced during the wait; its challengeId is compared
    // afterwards to recognise a stale answer.
    const TelegramAuthChallenge polled = *challenge_;
    const auto pollCall = dependencies_.calls.poll;  // a copy: the call may outlive this object
    auto polling = pollCall(polled);
    auto outcome = co_await settle(std::move(polling));
    if (!alive) co_return;
    // A new request replaced the challenge meanwhile, or is being made: this answer is about the old one.
    if (disposed_ || createInFlight_ || !challenge_ || challenge_->challengeId != polled.challengeId) {
        polling_ = false;
        co_return;
    }
    if (!outcome.ok()) {
        polling_ = false;
        // Shown as information and not as an error because the timer keeps running. The next
        // accepted answer replaces or clears it.
        infoText_ = pick(texts(), kPollFailed);
        emit changed();
        co_return;
    }
    const TelegramAuthChallenge& fresh = outcome.value();
    // Only the fields that change during a challenge are taken over. The id and the bot link,
    // message and username keep their values from creation, which openTelegram() depends on.
    challenge_->phase = fresh.phase;
    challenge_->message = fresh.message;
    challenge_->expiresAt = fresh.expiresAt;
    challenge_->confirmedAt = fresh.confirmedAt;
    challenge_->telegramUserId = fresh.telegramUserId;
    challenge_->telegramUsername = fresh.telegramUsername;
    if (fresh.phase == TelegramAuthChallengePhase::confirmed) {
        infoText_ = pick(texts(), linkMode() ? kConfirmedLink : kConfirmedSignIn);
    } else {
        infoText_.reset();
    }
    emit changed();

    if (challenge_->phase == TelegramAuthChallengePhase::confirmed) {
        // Polling stops before the exchange, and polling_ stays true until finish() returns. If
        // finish() fails, the timer is not restarted, but another call to poll() that again
        // reports confirmed runs finish() once more.
        stopPolling();
        auto finishing = finish();
        co_await std::move(finishing);
        if (alive) polling_ = false;
        co_return;
    }
    polling_ = false;
    // A terminal phase other than confirmed, such as expired, ends polling and leaves its text on
    // the page until a new request clears it.
    if (challenge_->isTerminal()) {
        stopPolling();
        errorText_ = challengeEndedText(*challenge_, texts());
        emit changed();
    }
}

// Completes a confirmed challenge in one of two ways: without onConfirmed it exchanges the
// challenge for a session, otherwise it leaves the work to that callback. Success sets done_,
// which keeps dispose() from cancelling anything afterwards.
QCoro::Task<> TelegramSignInScreenState::finish() {
    if (!challenge_ || finishing_ || disposed_) co_return;
    const auto alive = alive_.token();
    finishing_ = true;
    errorText_.reset();
    emit changed();
    const TelegramAuthChallenge confirmed = *challenge_;

    if (!dependencies_.onConfirmed) {
        const auto exchange = dependencies_.calls.exchange;  // a copy: the call may outlive this object
        auto exchanging = exchange(confirmed, dependencies_.registration);
        auto exchanged = co_await settle(std::move(exchanging));
        if (!alive || disposed_) co_return;
        // A failure that escaped the exchange leaves the page usable with its text, never finishing.
        if (!exchanged.ok()) {
            Log::failure(kTag, "Telegram exchange failed", exchanged.error());
            finishing_ = false;
            errorText_ = telegramErrorText(exchanged.error(), texts());
            emit changed();
            co_return;
        }
        const bool signedIn = exchanged.value();
        // An exchange that answers false still ends the page when a device limit is pending:
        // finished(false) is emitted. False with no pending limit is a failure, and the page stays
        // open.
        if (signedIn || (dependencies_.calls.deviceLimitPending && dependencies_.calls.deviceLimitPending())) {
            done_ = true;
            stopPolling();
            emit finished(signedIn);
            co_return;
        }
        finishing_ = false;
        const std::optional<QString> error =
            dependencies_.calls.sessionError ? dependencies_.calls.sessionError() : std::nullopt;
        errorText_ = error && !error->trimmed().isEmpty() ? *error : pick(texts(), kFinishFailed);
        emit changed();
        co_return;
    }

    const auto onConfirmed = dependencies_.onConfirmed;  // a copy: the call may outlive this object
    auto confirming = onConfirmed(confirmed);
    auto confirmedOutcome = co_await settle(std::move(confirming));
    if (!alive || disposed_) co_return;
    // The caller's operation failing outright counts as a failure with its text.
    std::optional<QString> failure;
    if (confirmedOutcome.ok()) {
        // The callback reports success with an empty optional and failure with a text. An optional
        // holding an empty string is therefore still a failure, shown below as kFinishFailed.
        failure = confirmedOutcome.value();
    } else {
        Log::failure(kTag, "Telegram confirmation step failed", confirmedOutcome.error());
        failure = telegramErrorText(confirmedOutcome.error(), texts());
    }
    if (!failure) {
        done_ = true;
        stopPolling();
        emit finished(true);
        co_return;
    }
    finishing_ = false;
    errorText_.reset();
    emit changed();
    const QString text = failure->trimmed();
    // In this branch the failure goes out once as a snack and errorText_ stays clear, unlike the
    // exchange branch, which keeps its text on the page.
    emit snack(text.isEmpty() ? pick(texts(), kFinishFailed) : text);
}

QCoro::Task<> TelegramSignInScreenState::openTelegram() {
    if (!challenge_ || openingTelegram_ || disposed_) co_return;
    const auto alive = alive_.token();
    // Candidate links, tried in order until one opens. The bot name falls back to defaultBot
    // through telegramBotNameOrDefault.
    const std::vector<std::string> links =
        telegramBotLinks(challenge_->botDeepLinkUrl, challenge_->botMessage,
                         telegramBotNameOrDefault(challenge_->botUsername, dependencies_.defaultBot));
    if (links.empty()) {
        errorText_ = pick(texts(), kNoLinkToOpen);
        emit changed();
        co_return;
    }
    openingTelegram_ = true;
    errorText_.reset();
    infoText_ = pick(texts(), kTelegramOpening);
    emit changed();

    bool opened = false;
    std::exception_ptr failure;
    const TelegramLinkOpener open = dependencies_.openLink;
    for (const std::string& link : links) {
        if (!open) break;
        auto opening = open(link);
        auto outcome = co_await settle(std::move(opening));
        if (!alive) co_return;
        // An answer of false moves on to the next link, but a thrown failure ends the attempts,
        // and its text is preferred over kNoLinkOpened.
        if (!outcome.ok()) {
            failure = outcome.error();
            break;
        }
        if (outcome.value()) {
            opened = true;
            break;
        }
    }
    if (disposed_) co_return;
    if (failure) {
        errorText_ = telegramErrorText(failure);
    } else if (!opened) {
        errorText_ = pick(texts(), kNoLinkOpened);
    }
    openingTelegram_ = false;
    emit changed();
}

QCoro::Task<> TelegramSignInScreenState::openFreeProxy() {
    if (resolvingProxy_ || disposed_) co_return;
    const auto alive = alive_.token();
    resolvingProxy_ = true;
    errorText_.reset();
    emit changed();

    // Runs as a separate coroutine that is given copies and never touches this object, so only the
    // code after the wait needs the alive check.
    auto running = resolveAndOpenProxy(dependencies_.resolveProxy, dependencies_.openLink,
                                       dependencies_.freeProxyLink, pick(texts(), kProxyNotOpened));
    auto outcome = co_await settle(std::move(running));
    if (!alive || disposed_) co_return;
    if (outcome.ok()) {
        infoText_ = pick(texts(), kProxyOpened);
    } else {
        errorText_ = telegramErrorText(outcome.error());
    }
    resolvingProxy_ = false;
    emit changed();
}

void TelegramSignInScreenState::dispose() {
    if (disposed_) return;
    disposed_ = true;
    stopPolling();
    // Once finished was emitted the challenge has done its work. Otherwise only a pending one is
    // withdrawn; a confirmed challenge whose exchange may still be running is left alone.
    if (done_) return;
    if (challenge_ && challenge_->phase == TelegramAuthChallengePhase::pending) cancelQuietly(*challenge_);
}

}  // namespace zelvo
