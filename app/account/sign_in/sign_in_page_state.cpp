/*
 * Drives the sign-in page: it keeps the typed fields, the chosen flow and method and the progress
 * flags, and turns button presses into account store calls. submit() marks the page busy, runs the
 * login or registration attempt for the current method and decides from its result whether the
 * generic failure message appears. Both attempts ask for feature permission first and only then
 * read the fields. Code requests share one resend cooldown, whichever form sent them. A coroutine
 * that still needs the object after a wait takes a token from alive_ and tests it before touching
 * members again. State changes reach the page through changed().
 */
#include "app/account/sign_in/sign_in_page_state.h"

#include <QClipboard>
#include <QGuiApplication>

#include "app/account/recovery/recovery_phrase.h"
#include "app/account/sign_in_methods/sign_in_methods.h"
#include "app/account/store/account_store.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/async/clock.h"
#include "engine/async/outcome.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "SignInPage";

namespace feature {
// The e-mail key is checked for the e-mail form and also for each code request, so a
// login-and-password registration that confirms an e-mail needs both that key and the password
// key.
constexpr const char* kEmailOtp = "email_otp_auth_v1";
constexpr const char* kLoginPassword = "login_password_auth_v1";
constexpr const char* kSeedPhrase = "seed_phrase_auth_v1";
}  // namespace feature

namespace message {
// The four texts of an entry stand in the order English, Russian, Chinese, Arabic. The literals
// passed to withTime follow the same order.
constexpr LocalizedText kSubmitFailed{"Could not complete the action. Try again.",
                                      "Не получилось выполнить действие. Попробуйте ещё раз.",
                                      "无法完成操作。请重试。", "تعذر تنفيذ الإجراء. حاول مرة أخرى."};
constexpr LocalizedText kPhraseNotConfirmed{"Confirm that you saved the recovery phrase",
                                            "Подтвердите, что сохранили фразу восстановления",
                                            "请确认你已保存恢复短语", "أكد أنك حفظت عبارة الاسترداد"};
constexpr LocalizedText kPasswordsDiffer{"Passwords do not match", "Пароли не совпадают", "两次输入的密码不一致",
                                         "كلمتا المرور غير متطابقتين"};
constexpr LocalizedText kCodeSent{"Code sent to email", "Код отправлен на почту", "验证码已发送到邮箱",
                                  "تم إرسال الرمز إلى البريد الإلكتروني"};
constexpr LocalizedText kCodeRequestFailed{"Could not send the code. Try again.",
                                           "Не получилось отправить код. Попробуйте ещё раз.",
                                           "无法发送验证码。请重试。", "تعذر إرسال الرمز. حاول مرة أخرى."};
constexpr LocalizedText kInvalidPhrase{"The recovery phrase must contain 12 words from the Zelvo list",
                                       "Фраза восстановления должна состоять из 12 слов из списка Zelvo",
                                       "恢复短语必须包含 Zelvo 列表中的 12 个单词",
                                       "يجب أن تحتوي عبارة الاسترداد على 12 كلمة من قائمة Zelvo"};
constexpr LocalizedText kPhraseCopied{"Recovery phrase copied", "Фраза восстановления скопирована", "恢复短语已复制",
                                      "تم نسخ عبارة الاسترداد"};
constexpr LocalizedText kGetCode{"Get code", "Получить код", "获取验证码", "الحصول على الرمز"};
constexpr LocalizedText kSendAgain{"Send code again", "Отправить код ещё раз", "再次发送验证码",
                                   "إرسال الرمز مرة أخرى"};
}  // namespace message

// For input where surrounding white space has no meaning. Passwords bypass it and are sent and
// compared exactly as typed.
std::string trimmedText(const QString& text) { return trimmed(text.toStdString()); }

// The cooldown texts put the time before or after their words by language.
QString withTime(const AppLocalizations& texts, const LocalizedText& before, const char* zhAfter, const QString& time) {
    // Chinese never reads `before`, which is why callers leave its third text empty. With "1:59"
    // the result is the time followed by zhAfter, whose leading space separates the two; English
    // gives "Retry in 1:59".
    if (texts.language() == AppLanguage::zh) return time + QString::fromUtf8(zhAfter);
    return pick(texts, before) + time;
}

}  // namespace

const char* authFlowName(AuthFlow flow) { return flow == AuthFlow::login ? "login" : "register"; }

const char* authMethodName(AuthMethod method) {
    switch (method) {
    case AuthMethod::seedPhrase: return "seedPhrase";
    case AuthMethod::loginPassword: return "loginPassword";
    case AuthMethod::emailOtp: return "emailOtp";
    }
    // Reached only by a value outside the enumerators; the name then matches the default method of
    // a new page.
    return "emailOtp";
}

QString formatCooldown(int seconds) {
    // Negative input shows as "0:00". Minutes are not folded into hours, so 3600 gives "60:00".
    seconds = std::max(0, seconds);
    return QString("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
}

// Takes over the callbacks and shared services, but accountStore stays a reference, so the store
// must outlive this object.
SignInPageState::SignInPageState(SignInPageDependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {}

SignInPageState::~SignInPageState() {
    // The periodic callback captures a bare `this`, so it has to be cancelled before the object
    // goes.
    if (cooldownTicker_) dependencies_.scheduler->cancel(*cooldownTicker_);
}

const AppLocalizations& SignInPageState::texts() const {
    try {
        // view_ is a QPointer and turns null when the widget is destroyed, so a page state that
        // outlives its view falls back to the app's current texts.
        if (view_) return AppLocalizations::of(view_);
        return currentAppLocalizations();
    } catch (const Error&) {
        // Not under the app frame (yet): the fallback language.
        return lookupAppLocalizations(AppLanguage::en);
    }
}

QString SignInPageState::formKey() const {
    return QString::fromLatin1(authFlowName(flow_)) + "-" + QString::fromLatin1(authMethodName(method_));
}

// The enumerator's position is the index into fields_, so the array size must grow with Field;
// `at` throws on a value beyond it.
const QString& SignInPageState::text(Field field) const { return fields_.at(static_cast<std::size_t>(field)); }

void SignInPageState::setText(Field field, const QString& typed) {
    // Works on a copy because codes are stored without white space: "12 34 56" becomes "123456".
    // The comparison below uses the cleaned text, so a paste that differs only in spaces counts as
    // no change.
    QString text = typed;
    // A code is digits only: what a paste brings between them (spaces, line breaks) goes.
    if (field == Field::emailCode || field == Field::registrationCode)
        text.removeIf([](QChar c) { return c.isSpace(); });
    QString& slot = fields_.at(static_cast<std::size_t>(field));
    if (slot == text) return;
    slot = text;
    // The other fields are stored silently, since a redraw for each typed character is needed only
    // where another control depends on the text.
    if (field == Field::registrationEmail) emit changed();
}

// Translates the shared list of form methods to this page's enum and keeps its order, on which
// ensureOfferedMethod relies when it takes the first entry.
std::vector<AuthMethod> SignInPageState::offeredMethods() const {
    std::vector<AuthMethod> methods;
    for (SignInFormMethod offered : offeredFormMethods(dependencies_.isFeatureDisabled)) {
        switch (offered) {
            case SignInFormMethod::emailOtp: methods.push_back(AuthMethod::emailOtp); break;
            case SignInFormMethod::loginPassword: methods.push_back(AuthMethod::loginPassword); break;
            case SignInFormMethod::seedPhrase: methods.push_back(AuthMethod::seedPhrase); break;
        }
    }
    return methods;
}

void SignInPageState::ensureOfferedMethod() {
    const std::vector<AuthMethod> offered = offeredMethods();
    // With nothing offered the current method stays, because there is no first entry to move to. A
    // method that is still offered is left alone too, since selecting it again would reset the
    // flags and replace the recovery phrase.
    if (offered.empty() || std::find(offered.begin(), offered.end(), method_) != offered.end()) return;
    selectMethod(offered.front());
}

// ---- submission -----------------------------------------------------------------------------------

QCoro::Task<> SignInPageState::submit() {
    if (busy_) co_return;
    // The token lives in the coroutine frame, so it can still be read after the page state is
    // gone; members cannot.
    const auto alive = alive_.token();
    setBusy(true);
    // settle turns an exception into an Outcome, so the busy flag is released below on failure as
    // well. Without it a throw would leave the buttons disabled.
    auto attempting = settle([this]() { return flow_ == AuthFlow::login ? submitLogin() : submitRegistration(); });
    const Outcome<Attempt> outcome = co_await std::move(attempting);
    if (!alive) co_return;
    // Released before the outcome is examined, because rethrow leaves the function. If a failed
    // check inside the attempt has already cleared the flag, this call does nothing.
    setBusy(false);
    Attempt attempt = Attempt::failed;
    if (outcome.ok()) {
        attempt = outcome.value();
    } else if (!errorAs<FormatError>(outcome.error())) {
        // Not a refusal of this page's making: it goes to the uncaught-error handler, busy released.
        outcome.rethrow();
    } else {
        // Its text may quote what was typed (a password): only the kind goes to the log.
        Log::warning(kTag, "⚠️ Sign-in input could not be read (FormatException)");
    }
    // A sign-in needs no message here, and a code request has already reported its own result.
    // From here on the attempt has failed, including the case of unreadable input.
    if (attempt != Attempt::failed) co_return;
    auto resolving = resolvePendingDeviceLimit();
    const bool resolved = co_await std::move(resolving);
    // A resolved device limit means the sign-in succeeded after all, so the generic failure must
    // not appear.
    if (!alive || resolved) co_return;
    showMessage(pick(texts(), message::kSubmitFailed), true);
}

// Runs one sign-in with the current method and reports a refusal as Attempt::failed. Exceptions
// from the store or the feature check are not caught here; they travel to submit(), which settles
// them.
QCoro::Task<SignInPageState::Attempt> SignInPageState::submitLogin() {
    const auto alive = alive_.token();
    AccountStore& store = dependencies_.accountStore;
    const auto result = [](bool signedIn) { return signedIn ? Attempt::signedIn : Attempt::failed; };
    switch (method_) {
    case AuthMethod::seedPhrase: {
        auto checking = ensureFeatureAllowed(feature::kSeedPhrase);
        // The wait comes first in the condition, so `alive` is tested after it. For a destroyed
        // page the returned failure has no effect, because submit() tests its own token before
        // using the result.
        if (!co_await std::move(checking) || !alive) co_return Attempt::failed;
        const QString phrase = readRecoveryPhrase();
        if (!validateRecoveryPhrase(phrase)) co_return Attempt::failed;
        auto signingIn = store.signInWithRecoveryPhrase(phrase.toStdString());
        co_return result(co_await std::move(signingIn));
    }
    case AuthMethod::loginPassword: {
        auto checking = ensureFeatureAllowed(feature::kLoginPassword);
        if (!co_await std::move(checking) || !alive) co_return Attempt::failed;
        // The login may be a name or an e-mail address; the password goes as typed.
        auto signingIn = store.signInWithLoginPassword(trimmedText(text(Field::login)),
                                                       text(Field::password).toStdString());
        co_return result(co_await std::move(signingIn));
    }
    case AuthMethod::emailOtp: {
        auto checking = ensureFeatureAllowed(feature::kEmailOtp);
        if (!co_await std::move(checking) || !alive) co_return Attempt::failed;
        // Empty fields are sent as they are: the server says what is missing.
        auto signingIn = store.signInWithEmailCode(trimmedText(text(Field::emailCode)), trimmedText(text(Field::email)));
        co_return result(co_await std::move(signingIn));
    }
    }
    co_return Attempt::failed;
}

// Runs one registration with the current method. A failed local check shows its specific message
// and returns Attempt::failed, after which submit() goes on to the device limit and the generic
// message.
QCoro::Task<SignInPageState::Attempt> SignInPageState::submitRegistration() {
    const auto alive = alive_.token();
    AccountStore& store = dependencies_.accountStore;
    const auto result = [](bool signedIn) { return signedIn ? Attempt::signedIn : Attempt::failed; };
    switch (method_) {
    case AuthMethod::seedPhrase: {
        auto checking = ensureFeatureAllowed(feature::kSeedPhrase);
        if (!co_await std::move(checking) || !alive) co_return Attempt::failed;
        const QString phrase = readRecoveryPhrase();
        if (!validateRecoveryPhrase(phrase)) co_return Attempt::failed;
        // Tested after the phrase itself, so an invalid phrase is reported before a missing
        // confirmation.
        if (!savedPhraseConfirmed_) {
            setBusy(false);
            showMessage(pick(texts(), message::kPhraseNotConfirmed), true);
            co_return Attempt::failed;
        }
        auto registering = store.registerWithRecoveryPhrase(phrase.toStdString());
        co_return result(co_await std::move(registering));
    }
    case AuthMethod::emailOtp: {
        auto checking = ensureFeatureAllowed(feature::kEmailOtp);
        if (!co_await std::move(checking) || !alive) co_return Attempt::failed;
        auto registering =
            store.registerWithEmailCode(trimmedText(text(Field::emailCode)), trimmedText(text(Field::email)));
        co_return result(co_await std::move(registering));
    }
    case AuthMethod::loginPassword: {
        auto checking = ensureFeatureAllowed(feature::kLoginPassword);
        if (!co_await std::move(checking) || !alive) co_return Attempt::failed;
        // Compared exactly: a trailing space makes another password.
        if (text(Field::password) != text(Field::passwordConfirmation)) {
            setBusy(false);
            showMessage(pick(texts(), message::kPasswordsDiffer), true);
            co_return Attempt::failed;
        }
        // The arguments are copied out of the fields, so typing during the waits that follow
        // cannot change what is sent.
        std::string login = trimmedText(text(Field::login));
        std::string password = text(Field::password).toStdString();
        const std::string email = trimmedText(text(Field::registrationEmail));
        // An e-mail makes this a two-step registration. The first submit sends a code and ends as
        // codeRequest; once that request succeeds the flag is set, and the second submit passes
        // this point with the code. If the request fails the flag stays false and the next submit
        // asks again. Without an e-mail the account is registered at once.
        if (!email.empty() && !registrationCodeRequested_) {
            // First the e-mail is confirmed: the code goes out, the user enters it and submits again.
            auto requesting = sendEmailCode(true);
            co_await std::move(requesting);
            co_return Attempt::codeRequest;
        }
        // An absent code and an empty one differ: without a request the store gets no value, while
        // after a request a blank field is passed as an empty string.
        std::optional<std::string> code;
        if (registrationCodeRequested_) code = trimmedText(text(Field::registrationCode));
        std::optional<std::string> sentEmail;
        if (!email.empty()) sentEmail = email;
        auto registering = store.registerWithLoginPassword(std::move(code), std::move(sentEmail), std::move(login),
                                                           std::move(password));
        co_return result(co_await std::move(registering));
    }
    }
    co_return Attempt::failed;
}

// ---- e-mail code ----------------------------------------------------------------------------------

QCoro::Task<> SignInPageState::requestEmailCode(bool forRegistration) {
    // Busy from the press on: a second press while the policy is checked sends nothing.
    if (busy_) co_return;
    const auto alive = alive_.token();
    setBusy(true);
    // sendEmailCode handles a failed store request itself. What settle catches here is an
    // exception from elsewhere, such as the feature check, which is rethrown only after busy is
    // released.
    auto sending = settle(sendEmailCode(forRegistration));
    const auto sent = co_await std::move(sending);
    if (!alive) co_return;
    setBusy(false);
    emit changed();
    if (!sent.ok()) sent.rethrow();
}

// Passes three gates in order: permission, cooldown, a non-blank address. It neither tests nor
// sets busy, because both callers hold the flag already; a busy test here would block the request
// made from a registration's submission.
QCoro::Task<> SignInPageState::sendEmailCode(bool forRegistration) {
    const auto alive = alive_.token();
    auto checking = ensureFeatureAllowed(feature::kEmailOtp);
    if (!co_await std::move(checking) || !alive) co_return;
    if (const int remaining = remainingCooldownSeconds(); remaining >= 1) {
        const AppLocalizations& t = texts();
        showMessage(withTime(t,
                             {"Resend will be available in ", "Повторная отправка будет доступна через ", "",
                              "ستتاح إعادة الإرسال خلال "},
                             " 后可以再次发送", formatCooldown(remaining)),
                    true);
        co_return;
    }
    const std::string email = trimmedText(text(forRegistration ? Field::registrationEmail : Field::email));
    // A blank address ends quietly: no message, no cooldown and no flag changed.
    if (email.empty()) co_return;
    auto requesting = settle(dependencies_.accountStore.requestEmailCode(email));
    const auto outcome = co_await std::move(requesting);
    if (!alive) co_return;
    if (outcome.ok()) {
        // Flags and cooldown change only on success, so after a failed request the user can retry
        // immediately.
        codeSent_ = true;
        if (forRegistration) registrationCodeRequested_ = true;
        startResendCooldown();
        showMessage(pick(texts(), message::kCodeSent));
    } else {
        Log::failure(kTag, "E-mail code request failed", outcome.error());
        showMessage(pick(texts(), message::kCodeRequestFailed), true);
    }
}

void SignInPageState::startResendCooldown() {
    cooldownEnd_ = dependencies_.clock->monotonicNow() + kResendCooldown;
    // The previous ticker is cancelled before its id is overwritten. Otherwise it would keep
    // firing with no id left to cancel it by, even in the destructor.
    if (cooldownTicker_) dependencies_.scheduler->cancel(*cooldownTicker_);
    // The ticker only refreshes the display and clears up at the end; whether a resend is allowed
    // is worked out from cooldownEnd_, so a late or missed tick does not lengthen the wait.
    cooldownTicker_ = dependencies_.scheduler->schedulePeriodic(std::chrono::seconds(1), [this] { onCooldownTick(); });
    emit changed();
}

void SignInPageState::onCooldownTick() {
    // Once the time is up the callback cancels its own timer and clears both optionals. The signal
    // below still goes out, so the button changes from the countdown to its normal label.
    if (remainingCooldownSeconds() <= 0) {
        if (cooldownTicker_) dependencies_.scheduler->cancel(*cooldownTicker_);
        cooldownTicker_.reset();
        cooldownEnd_.reset();
    }
    emit changed();
}

int SignInPageState::remainingCooldownSeconds() const {
    if (!cooldownEnd_) return 0;
    // The cast drops the fraction: 119.9 s left reads as 119, and 0.9 s left reads as 0, which
    // already permits a resend. Time past the end gives a negative count, raised to 0.
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(*cooldownEnd_ - dependencies_.clock->monotonicNow());
    return std::max<int>(0, static_cast<int>(left.count()));
}

QString SignInPageState::codeButtonLabel() const {
    const AppLocalizations& t = texts();
    // The countdown takes precedence over codeSent_. After a switch of form the flag is false but
    // the cooldown may still run, and the button then shows the time rather than "Get code".
    if (const int remaining = remainingCooldownSeconds(); remaining >= 1)
        return withTime(t, {"Retry in ", "Повторно через ", "", "إعادة المحاولة خلال "}, " 后重试",
                        formatCooldown(remaining));
    return pick(t, codeSent_ ? message::kSendAgain : message::kGetCode);
}

// ---- flow and method ------------------------------------------------------------------------------

void SignInPageState::selectFlow(AuthFlow flow) {
    // The selection haptic of touch devices has nothing to play on the desktop.
    flow_ = flow;
    applySelection();
}

void SignInPageState::selectMethod(AuthMethod method) {
    method_ = method;
    applySelection();
}

// Runs even when the chosen flow or method is the current one, so choosing it again also resets
// the flags and, for the recovery phrase, replaces the words. The cooldown is left running, so
// switching tabs does not allow an earlier resend. E-mail, login and password texts are kept.
void SignInPageState::applySelection() {
    codeSent_ = false;
    registrationCodeRequested_ = false;
    savedPhraseConfirmed_ = false;
    savedBackupPath_.reset();
    // A new account gets a fresh phrase each time; a sign-in starts from empty fields.
    if (method_ == AuthMethod::seedPhrase) {
        // The flags are already reset here, so a listener to the signal sent by fillRecoveryWords
        // sees them in their new state.
        fillRecoveryWords(flow_ == AuthFlow::registration
                              ? QString::fromStdString(dependencies_.generator.generateRecoveryPhrase())
                              : QString());
    }
    emit changed();
}

void SignInPageState::setSavedPhraseConfirmed(std::optional<bool> confirmed) {
    // No value counts as not confirmed, which keeps registration with a phrase blocked.
    savedPhraseConfirmed_ = confirmed.value_or(false);
    emit changed();
}

// ---- recovery phrase ------------------------------------------------------------------------------

QString SignInPageState::readRecoveryPhrase() {
    QStringList parts;
    for (const QString& word : words_) parts << word;
    // Blank fields leave extra spaces in the joined text, so the code relies on normalisation to
    // reduce twelve empty fields to an empty phrase.
    const std::string phrase = normalizeRecoveryPhrase(parts.join(' ').toStdString());
    if (!phrase.empty()) {
        fields_[static_cast<std::size_t>(Field::recoveryPhrase)] = QString::fromStdString(phrase);
        return QString::fromStdString(phrase);
    }
    return QString::fromStdString(normalizeRecoveryPhrase(text(Field::recoveryPhrase).toStdString()));
}

bool SignInPageState::validateRecoveryPhrase(const QString& phrase) {
    if (isValidRecoveryPhrase(phrase.toStdString())) return true;
    // Needed because the check can run in the middle of a submission; the buttons are enabled
    // again before the message appears.
    setBusy(false);
    showMessage(pick(texts(), message::kInvalidPhrase), true);
    return false;
}

void SignInPageState::setWords(const std::vector<std::string>& words) {
    // Rewrites the full set of fields: with 3 words, fields 0 to 2 are filled and 3 to 11 are
    // emptied, so nothing of an earlier phrase remains. Words past the twelfth are ignored.
    for (std::size_t j = 0; j < kWordCount; ++j)
        words_[j] = j < words.size() ? QString::fromStdString(words[j]) : QString();
}

void SignInPageState::fillRecoveryWords(const QString& text) {
    const std::string phrase = normalizeRecoveryPhrase(text.toStdString());
    // The hidden field receives the whole phrase, even beyond twelve words. With 15 words the
    // fields show the first 12, and the next readRecoveryPhrase shortens the hidden text to those.
    fields_[static_cast<std::size_t>(Field::recoveryPhrase)] = QString::fromStdString(phrase);
    std::vector<std::string> words;
    // An empty phrase is not split, so the list stays empty and setWords clears the fields.
    if (!phrase.empty())
        for (std::string_view word : split(phrase, ' ')) words.emplace_back(word);
    setWords(words);
    emit changed();
}

void SignInPageState::pasteRecoveryWords(std::size_t index, const QString& text) {
    if (index >= kWordCount) return;
    // Stored as typed first; this is the final value when the text holds a single word.
    words_[index] = text;
    const std::string typed = trimmedText(text);
    // Tested on the trimmed text, so a space typed after a single word does not count as a
    // separator.
    if (typed.find_first_of(" \t\r\n\f\v") != std::string::npos) {
        const std::string phrase = normalizeRecoveryPhrase(typed);
        std::size_t k = 0;
        if (!phrase.empty())
            for (std::string_view word : split(phrase, ' ')) {
                // Words that would run past the last field are dropped: three words pasted at
                // index 10 fill fields 10 and 11, and the third is lost. Fields after the last
                // pasted word keep their content.
                if (index + k >= kWordCount) break;
                words_[index + k++] = QString::fromStdString(std::string(word));
            }
    }
    fields_[static_cast<std::size_t>(Field::recoveryPhrase)] = readRecoveryPhrase();
    emit changed();
}

void SignInPageState::copyRecoveryPhrase() {
    const QString phrase = readRecoveryPhrase();
    // The numbered form of no words is "1. ", which is not worth a copy or a message.
    if (phrase.isEmpty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(formatRecoveryPhraseNumbered(phrase.toStdString())));
    showMessage(pick(texts(), message::kPhraseCopied));
}

void SignInPageState::pasteRecoveryPhrase() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    // A blank clipboard leaves the fields as they are; passing it on would clear them.
    if (trimmedText(text).empty()) return;
    fillRecoveryWords(text);
}

void SignInPageState::regenerateRecoveryPhrase() {
    fillRecoveryWords(QString::fromStdString(dependencies_.generator.generateRecoveryPhrase()));
    // The confirmation and the backup path belonged to the replaced phrase. They change after
    // fillRecoveryWords has sent its signal, so a second one follows.
    savedPhraseConfirmed_ = false;
    savedBackupPath_.reset();
    emit changed();
}

// Sets no busy flag itself: the action receives the page and manages busy and the messages.
// Nothing of this object is used after the wait, so no token is tested.
QCoro::Task<> SignInPageState::exportRecoveryBackup() {
    if (busy_ || !dependencies_.backupActions.exportBackup) co_return;
    const auto exportBackup = dependencies_.backupActions.exportBackup;  // a copy: the call may outlive this object
    auto exporting = exportBackup(*this);
    co_await std::move(exporting);
}

QCoro::Task<> SignInPageState::importRecoveryBackup() {
    if (busy_ || !dependencies_.backupActions.importBackup) co_return;
    const auto importBackup = dependencies_.backupActions.importBackup;  // a copy: the call may outlive this object
    auto importing = importBackup(*this);
    co_await std::move(importing);
}

// ---- shared ---------------------------------------------------------------------------------------

void SignInPageState::setBusy(bool busy) {
    // Repeated calls with the same value send no signal, so nested steps may release the flag
    // early without causing another redraw.
    if (busy_ == busy) return;
    busy_ = busy;
    emit changed();
}

void SignInPageState::setSavedBackupPath(std::optional<QString> path) {
    savedBackupPath_ = std::move(path);
    emit changed();
}

void SignInPageState::showMessage(const QString& text, bool error) {
    if (dependencies_.showMessage) dependencies_.showMessage(text, error);
}

// The key is taken by value because the coroutine may be suspended after the caller's argument is
// gone.
QCoro::Task<bool> SignInPageState::ensureFeatureAllowed(std::string featureKey) {
    if (!dependencies_.ensureFeatureAllowed) co_return true;
    const auto ensure = dependencies_.ensureFeatureAllowed;  // a copy: the call may outlive this object
    auto checking = ensure(std::move(featureKey));
    co_return co_await std::move(checking);
}

QCoro::Task<bool> SignInPageState::resolvePendingDeviceLimit() {
    // With no handler the answer is false, so submit() goes on to its generic failure message.
    if (!dependencies_.resolvePendingDeviceLimit) co_return false;
    const auto resolvePending = dependencies_.resolvePendingDeviceLimit;  // a copy: the call may outlive this object
    auto resolving = resolvePending();
    co_return co_await std::move(resolving);
}

}  // namespace zelvo
