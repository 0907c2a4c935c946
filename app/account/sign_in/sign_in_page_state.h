// What the sign-in page shows and does: two flows (sign in, create account), three form methods
// (e-mail with a one-time code, login and password, the 12-word recovery phrase), the texts the user
// typed, and the actions of its buttons. The page (SignInPage) draws it and forwards clicks and typing.
//
// The state belongs to the sign-in gate, which keeps the page while a sign-in runs (its progress page
// goes over it) and brings it back with every field as it was after a failure. Messages go through
// the gate (`showMessage`, queued snack bars) and every action first asks the gate whether the build
// may use the method (`ensureFeatureAllowed`, which forces a fresh client version policy).
//
// `busy` is set while a submission or a code request runs: every action button is disabled then, the
// flow and method tabs and the text fields are not.
#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/account/recovery/recovery_phrase_generator.h"
#include "engine/async/alive_guard.h"
#include "engine/async/scheduler.h"

class QWidget;

namespace zelvo {

class AccountStore;
class AppLocalizations;
class Clock;
class SignInPageState;

enum class AuthFlow { login, registration };
// Declared in this order; the tabs show them as e-mail code, login and password, recovery phrase.
enum class AuthMethod { seedPhrase, loginPassword, emailOtp };

// "login" or "register"; "seedPhrase", "loginPassword" or "emailOtp". The form's key is both, joined
// by "-" ("login-emailOtp").
const char* authFlowName(AuthFlow flow);
const char* authMethodName(AuthMethod method);

// The whole minutes, ":", and the seconds in two digits: 125 -> "2:05", 59 -> "0:59".
QString formatCooldown(int seconds);

// The encrypted-backup buttons of the recovery-phrase panels. Their flows live elsewhere; they reach
// the page through these two actions, which get the page's state to read the phrase from, fill the
// words into and report through (readRecoveryPhrase, fillRecoveryWords, setBusy, setSavedBackupPath,
// setSavedPhraseConfirmed, showMessage, isAlive). An empty action leaves its button disabled.
struct SignInBackupActions {
    // "Export encrypted backup" of the create panel.
    std::function<QCoro::Task<>(SignInPageState& page)> exportBackup;
    // "Import encrypted file" of the sign-in panel.
    std::function<QCoro::Task<>(SignInPageState& page)> importBackup;
};

struct SignInPageDependencies {
    AccountStore& accountStore;
    RecoveryPhraseGenerator generator;
    std::shared_ptr<Scheduler> scheduler;
    std::shared_ptr<Clock> clock;
    // The gate's message line: a snack bar of 4 s, queued behind the one showing.
    std::function<void(const QString& text, bool error)> showMessage;
    // The gate's feature check: true when the build may use the feature; a refusal has shown its
    // message already. Empty: every feature is allowed.
    std::function<QCoro::Task<bool>(std::string featureKey)> ensureFeatureAllowed;
    // Opens the device-limit dialog for a pending resolution: true once it resolved the sign-in.
    // Empty: nothing is ever pending.
    std::function<QCoro::Task<bool>()> resolvePendingDeviceLimit;
    // Whether the client version policy switched a feature off (the method tabs leave it out).
    // Empty: nothing is switched off.
    std::function<bool(const std::string& featureKey)> isFeatureDisabled;
    SignInBackupActions backupActions;
};

class SignInPageState : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kResendCooldown{120};
    static constexpr std::size_t kWordCount = 12;

    enum class Field {
        email,
        emailCode,
        login,
        password,
        passwordConfirmation,
        registrationEmail,
        registrationCode,
        recoveryPhrase,  // hidden: mirrors the word fields
    };

    explicit SignInPageState(SignInPageDependencies dependencies, QObject* parent = nullptr);
    ~SignInPageState() override;

    // The view whose texts object the messages use; until one attaches, the app's current language.
    void attach(QWidget* view) { view_ = view; }
    const AppLocalizations& texts() const;

    AuthFlow flow() const { return flow_; }
    AuthMethod method() const { return method_; }
    bool busy() const { return busy_; }
    bool codeSent() const { return codeSent_; }
    bool registrationCodeRequested() const { return registrationCodeRequested_; }
    bool savedPhraseConfirmed() const { return savedPhraseConfirmed_; }
    const std::optional<QString>& savedBackupPath() const { return savedBackupPath_; }
    const SignInBackupActions& backupActions() const { return dependencies_.backupActions; }
    const std::shared_ptr<Scheduler>& scheduler() const { return dependencies_.scheduler; }
    // The form's key: the flow's name, "-", the method's name.
    QString formKey() const;

    const QString& text(Field field) const;
    // A field the user typed into. A change of the registration e-mail redraws the page (its code
    // button's enabling follows it).
    void setText(Field field, const QString& text);
    const QString& word(std::size_t index) const { return words_.at(index); }
    const std::array<QString, kWordCount>& words() const { return words_; }
    // Change handler of editable word field `index` (0..11): a text with white space inside spreads
    // its words over this field and the ones after it; the hidden phrase follows the fields.
    void pasteRecoveryWords(std::size_t index, const QString& text);

    // The methods the policy leaves on, in tab order (e-mail code, login and password, recovery phrase).
    std::vector<AuthMethod> offeredMethods() const;
    // After a policy change: when the current method is no longer offered, the first offered one.
    void ensureOfferedMethod();

    // ---- actions ---------------------------------------------------------------------------------
    // The submit button: sign in or create the account with the current method.
    QCoro::Task<> submit();
    // One attempt in the current flow; what came of it.
    enum class Attempt {
        signedIn,     // the gate moves on by itself
        failed,       // refused, invalid or not sent: the generic failure follows (after the device limit)
        codeRequest,  // the registration only asked for the e-mail code; that request said what happened
    };
    QCoro::Task<Attempt> submitLogin();
    QCoro::Task<Attempt> submitRegistration();
    // The get-code buttons: for the registration's optional e-mail or for the e-mail form.
    // Busy while it runs; nothing while the page is busy.
    QCoro::Task<> requestEmailCode(bool forRegistration);
    // The request itself, with the page already busy (a registration's submission sends it too).
    QCoro::Task<> sendEmailCode(bool forRegistration);
    void startResendCooldown();
    int remainingCooldownSeconds() const;
    // "Get code", "Send code again", or the cooldown with its time.
    QString codeButtonLabel() const;

    void selectFlow(AuthFlow flow);
    void selectMethod(AuthMethod method);
    void setSavedPhraseConfirmed(std::optional<bool> confirmed);

    // ---- the recovery phrase ---------------------------------------------------------------------
    // The word fields joined and normalised (and mirrored into the hidden field); when they are empty,
    // the hidden field normalised.
    QString readRecoveryPhrase();
    // True for a valid phrase; otherwise clears `busy` and shows why.
    bool validateRecoveryPhrase(const QString& phrase);
    // Normalises `text` into the hidden field and its first twelve words into the word fields.
    void fillRecoveryWords(const QString& text);
    // Copy (create panel): the numbered form of the phrase on the clipboard, then a message. With no
    // phrase in the fields nothing is copied and nothing said.
    void copyRecoveryPhrase();
    // Paste phrase (sign-in panel): the clipboard's text, when not blank, fills the word fields.
    void pasteRecoveryPhrase();
    // New phrase (create panel).
    void regenerateRecoveryPhrase();
    QCoro::Task<> exportRecoveryBackup();
    QCoro::Task<> importRecoveryBackup();

    // ---- for the backup flows --------------------------------------------------------------------
    void setBusy(bool busy);
    void setSavedBackupPath(std::optional<QString> path);
    void showMessage(const QString& text, bool error = false);
    // A token that dies with the page's state: check it after every wait.
    AliveGuard::Token aliveToken() const { return alive_.token(); }

signals:
    // Anything the page shows changed: redraw.
    void changed();

private:
    QCoro::Task<bool> ensureFeatureAllowed(std::string featureKey);
    QCoro::Task<bool> resolvePendingDeviceLimit();
    // Flow or method chosen: the flags reset and the phrase replaced or cleared.
    void applySelection();
    void onCooldownTick();
    void setWords(const std::vector<std::string>& words);

    SignInPageDependencies dependencies_;
    QPointer<QWidget> view_;
    std::array<QString, 8> fields_;
    std::array<QString, kWordCount> words_;
    AuthFlow flow_ = AuthFlow::login;
    AuthMethod method_ = AuthMethod::emailOtp;
    bool busy_ = false;
    bool codeSent_ = false;
    bool registrationCodeRequested_ = false;
    bool savedPhraseConfirmed_ = false;
    std::optional<QString> savedBackupPath_;
    std::optional<std::chrono::steady_clock::time_point> cooldownEnd_;  // monotonic: a clock change moves it not
    std::optional<TimerId> cooldownTicker_;
    AliveGuard alive_;
};

}  // namespace zelvo
