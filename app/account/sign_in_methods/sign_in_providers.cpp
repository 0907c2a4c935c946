/*
 * Runs the provider buttons of the sign-in page, from finding out which can be offered to
 * reporting a failed attempt. The availability checks set flags and emit changed(); offered()
 * joins those flags with the policy, and buildButtons() makes one button for each provider it
 * returns. A click starts signIn(), which passes the feature check, marks the page busy, runs the
 * Telegram callback or the account store, and reports a failure. Because the owner may go while a
 * coroutine waits, each one takes a token from alive_ before its first wait and tests it before
 * touching members again.
 */
#include "app/account/sign_in_methods/sign_in_providers.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/account/sign_in_methods/apple_sign_in.h"
#include "app/account/sign_in_methods/google_sign_in.h"
#include "app/account/store/account_store.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/painters/google_logo_painter.h"
#include "engine/async/outcome.h"
#include "engine/async/spawn.h"
#include "engine/core/errors.h"

namespace zelvo {
namespace {

// Also the width of the empty space at the far end of the button's row, so both change together.
constexpr int kTileSize = 36;
constexpr int kButtonMinHeight = 64;
// Apple's near-black, and the white of the Google button.
const QColor kAppleBlack{0x05, 0x05, 0x05};
const QColor kGoogleWhite{0xFF, 0xFF, 0xFF};
const QColor kGoogleInk{0x1F, 0x1F, 0x1F};

QColor backgroundOf(SignInProvider provider) {
    switch (provider) {
        case SignInProvider::telegram: return kTelegramBlue;
        case SignInProvider::apple: return kAppleBlack;
        case SignInProvider::google: return kGoogleWhite;
    }
    return kTelegramBlue;
}

// Telegram and Apple share the light ink; only Google's white background needs a dark one.
QColor inkOf(SignInProvider provider) { return provider == SignInProvider::google ? kGoogleInk : kOnTelegramBlue; }

// The provider's mark; the Telegram plane is mirrored right to left.
class ProviderTile : public QWidget {
public:
    ProviderTile(SignInProvider provider, QWidget* parent) : QWidget(parent), provider_(provider) {
        setFixedSize(kTileSize, kTileSize);
        // Lets clicks on the mark reach the button beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const double s = width();
        // Qt disables children along with their parent, so this follows the button's own state.
        const bool enabled = isEnabled();
        if (provider_ == SignInProvider::google) {
            // The logo takes 66% of the tile with 17% left on each side: about 23.8 pixels with
            // margins of 6.1 on a 36 pixel tile.
            painter.translate(s * 0.17, s * 0.17);
            GoogleLogoPainter(!enabled).paint(painter, QSizeF(s * 0.66, s * 0.66));
            return;
        }
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, enabled ? 40 : 20));
        painter.drawRoundedRect(rect(), s / 4, s / 4);
        painter.setBrush(QColor(255, 255, 255, enabled ? 255 : 140));
        if (provider_ == SignInProvider::telegram) {
            if (layoutDirection() == Qt::RightToLeft) {
                // Together these map x to s - x, so the plane's nose at 0.80 s lands at 0.20 s.
                // The shift must come before the flip; the other way round the plane would be
                // drawn outside the tile.
                painter.translate(s, 0);
                painter.scale(-1, 1);
            }
            QPainterPath plane;
            plane.moveTo(s * 0.20, s * 0.50);
            plane.lineTo(s * 0.80, s * 0.26);
            plane.lineTo(s * 0.70, s * 0.76);
            plane.lineTo(s * 0.50, s * 0.61);
            plane.lineTo(s * 0.42, s * 0.74);
            plane.lineTo(s * 0.40, s * 0.56);
            plane.closeSubpath();
            painter.drawPath(plane);
        } else {
            // An apple: a round body with a bite, and a leaf.
            QPainterPath body;
            body.addEllipse(QRectF(s * 0.24, s * 0.32, s * 0.52, s * 0.50));
            QPainterPath bite;
            // The bite starts at 0.64 s and the body ends at 0.76 s, so subtracting it leaves a
            // notch 0.12 s deep in the right edge.
            bite.addEllipse(QRectF(s * 0.64, s * 0.38, s * 0.20, s * 0.20));
            painter.drawPath(body.subtracted(bite));
            painter.drawEllipse(QRectF(s * 0.48, s * 0.14, s * 0.12, s * 0.18));
        }
    }

private:
    SignInProvider provider_;
};

// Takes the check by value: its frame keeps it while the call runs, even if its owner goes.
QCoro::Task<bool> allowed(std::function<QCoro::Task<bool>(std::string)> ensure, std::string key) {
    // With no check installed, every feature counts as allowed.
    if (!ensure) co_return true;
    auto checking = ensure(std::move(key));
    co_return co_await std::move(checking);
}

}  // namespace

SignInProviders::SignInProviders(SignInProvidersDependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {}

// Starts both checks without waiting, so either may finish first and each announces its own
// result. A button can therefore appear some time after the page is first shown.
void SignInProviders::checkAvailability() {
    spawn(checkApple(), "SignInProviders.checkApple");
    spawn(checkGoogle(), "SignInProviders.checkGoogle");
}

QCoro::Task<> SignInProviders::checkApple() {
    const auto alive = alive_.token();
    auto checking = isAppleSignInAvailable(dependencies_.applePlugin);
    const bool available = co_await std::move(checking);
    // A negative answer leaves the flag as it was and emits nothing, so a repeated check can add
    // the button but not take it away.
    if (!alive || !available) co_return;
    appleAvailable_ = true;
    emit changed();
}

QCoro::Task<> SignInProviders::checkGoogle() {
    // Without a Google service there is nothing to ask, and the flag keeps its value.
    if (!dependencies_.google) co_return;
    const auto alive = alive_.token();
    auto checking = dependencies_.google->isAvailable();
    const bool available = co_await std::move(checking);
    if (!alive || !available) co_return;
    googleAvailable_ = true;
    emit changed();
}

// Computed anew on each call, so a policy change shows at the next call even though no changed()
// is emitted here for it.
std::vector<SignInProvider> SignInProviders::offered() const {
    return offeredProviders(dependencies_.isFeatureDisabled, appleAvailable_, googleAvailable_);
}

QCoro::Task<> SignInProviders::signIn(SignInProvider provider) {
    if (provider == SignInProvider::telegram) return signInWithTelegram();
    return signInWithIdentity(provider);
}

QCoro::Task<> SignInProviders::signInWithApple() { return signInWithIdentity(SignInProvider::apple); }
QCoro::Task<> SignInProviders::signInWithGoogle() { return signInWithIdentity(SignInProvider::google); }

// The callbacks busy, setBusy and flow are called without a test and must be set. The feature
// check, openTelegram and the failure callbacks may be empty.
QCoro::Task<> SignInProviders::signInWithTelegram() {
    if (dependencies_.busy()) co_return;
    const auto alive = alive_.token();
    auto checking = allowed(dependencies_.ensureFeatureAllowed, providerCapability(SignInProvider::telegram));
    const bool ok = co_await std::move(checking);
    // Busy is tested again because another sign-in may have started during the feature check. Two
    // quick clicks can both pass the first test; the one that resumes first sets busy, and the
    // other stops here. Nothing may be awaited between this test and setBusy(true), or both could
    // go on.
    if (!alive || !ok || dependencies_.busy()) co_return;
    dependencies_.setBusy(true);
    // Read after the check, so a flow switched in the meantime is the one used.
    const bool registration = dependencies_.flow() == SignInFlow::registration;
    // Stays false when no openTelegram callback is set, so that case is reported as a failed
    // sign-in.
    bool signedIn = false;
    if (dependencies_.openTelegram) {
        const auto openTelegram = dependencies_.openTelegram;  // a copy: the call may outlive this object
        auto opening = openTelegram(registration);
        signedIn = co_await std::move(opening);
    }
    if (!alive) co_return;
    dependencies_.setBusy(false);
    // A false result is the only outcome the callback can give besides success, so closing the
    // Telegram step with false also leads to the failure report.
    if (!signedIn) {
        auto reporting = reportFailure(SignInProvider::telegram);
        co_await std::move(reporting);
    }
}

// Follows the same steps as signInWithTelegram, with the account store doing the work. Telegram
// must not be passed in, since any provider but Apple is treated as Google.
QCoro::Task<> SignInProviders::signInWithIdentity(SignInProvider provider) {
    if (dependencies_.busy()) co_return;
    const auto alive = alive_.token();
    auto checking = allowed(dependencies_.ensureFeatureAllowed, providerCapability(provider));
    const bool ok = co_await std::move(checking);
    if (!alive || !ok || dependencies_.busy()) co_return;
    dependencies_.setBusy(true);
    AccountStore& store = dependencies_.accountStore;
    const bool registration = dependencies_.flow() == SignInFlow::registration;
    // Exactly one of the four store calls is made: Google in the login flow, for example, runs
    // signInWithGoogle().
    QCoro::Task<bool> signingIn = provider == SignInProvider::apple
                                      ? (registration ? store.registerWithApple() : store.signInWithApple())
                                      : (registration ? store.registerWithGoogle() : store.signInWithGoogle());
    const bool signedIn = co_await std::move(signingIn);
    if (!alive) co_return;
    dependencies_.setBusy(false);
    // A user who closed the provider's dialog gets no message, and the pending device limit is not
    // looked at either.
    if (signedIn || store.ssoCancelled()) co_return;
    auto reporting = reportFailure(provider);
    co_await std::move(reporting);
}

// A pending device limit comes first: if its callback resolves it, no message follows. Otherwise
// one message is shown, provided a showMessage callback is set.
QCoro::Task<> SignInProviders::reportFailure(SignInProvider provider) {
    const auto alive = alive_.token();
    if (dependencies_.resolvePendingDeviceLimit) {
        const auto resolvePending = dependencies_.resolvePendingDeviceLimit;  // a copy: the call may outlive this object
        auto resolving = resolvePending();
        const bool resolved = co_await std::move(resolving);
        // The token is tested before the result, and both end the report: with the owner gone, the
        // callbacks below must not be used.
        if (!alive || resolved) co_return;
    }
    if (!dependencies_.showMessage) co_return;
    const AppLocalizations& texts = dependencies_.texts ? dependencies_.texts() : currentAppLocalizations();
    QString text = providerFailedText(provider, texts);
    if (provider != SignInProvider::telegram) {
        // Apple and Google: the store's own text when it has one.
        const auto error = dependencies_.accountStore.sessionErrorText();
        // A store text of blanks only is ignored, so the provider's fallback text stays.
        if (error && !error->trimmed().isEmpty()) text = error->trimmed();
    }
    dependencies_.showMessage(text, true);
}

// The buttons have no parent yet, so the caller must place them in a widget or delete them. Flow
// and busy are read once here; a later change of either needs new buttons.
QList<QWidget*> SignInProviders::buildButtons() {
    QList<QWidget*> buttons;
    const SignInFlow flow = dependencies_.flow();
    const bool busy = dependencies_.busy();
    for (SignInProvider provider : offered()) {
        auto* button = new SignInProviderButton(provider, flow);
        button->setEnabled(!busy);
        // With this object as the context, Qt drops the connection when it is destroyed, so a
        // button that lives longer cannot call into it.
        connect(button, &QPushButton::clicked, this,
                [this, provider] { spawn(signIn(provider), "SignInProviders.signIn"); });
        buttons.push_back(button);
    }
    return buttons;
}

// Built from the same three inputs as buildButtons: flow, busy and the offered providers in order.
// Equal keys mean the existing buttons still fit, for example
// "login:ready:telegram_sign_in_button:google_sign_in_button". The language is left out because
// the buttons translate themselves.
QString SignInProviders::buttonsKey() const {
    QString key = dependencies_.flow() == SignInFlow::registration ? "register" : "login";
    key += dependencies_.busy() ? ":busy" : ":ready";
    for (SignInProvider provider : offered()) key += ":" + QString::fromUtf8(providerButtonId(provider));
    return key;
}

// ---- the button --------------------------------------------------------------------------------------

SignInProviderButton::SignInProviderButton(SignInProvider provider, SignInFlow flow, QWidget* parent)
    : QPushButton(parent), provider_(provider), flow_(flow) {
    setObjectName(providerButtonId(provider));
    setMinimumHeight(kButtonMinHeight);
    setCursor(Qt::PointingHandCursor);
    const QColor background = backgroundOf(provider);
    const QColor ink = inkOf(provider);
    const QColor dimmed(255, 255, 255, 46);
    // HexArgb keeps the alpha, so the dimmed white becomes #2effffff; a plain name() would drop it
    // and paint solid white. The ink needs no alpha. The label rules reach the title and subtitle
    // because those are children of this button.
    setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 14px; }"
                                 " QPushButton:disabled { background: %2; }"
                                 " QLabel { color: %3; background: transparent; }"
                                 " QLabel:disabled { color: %4; }")
                      .arg(background.name(QColor::HexArgb), dimmed.name(QColor::HexArgb), ink.name(),
                           QColor(255, 255, 255, 150).name(QColor::HexArgb)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(spacing::kMedium, spacing::kSmall, spacing::kMedium, spacing::kSmall);
    row->setSpacing(spacing::kMedium);
    row->addWidget(new ProviderTile(provider, this), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new QLabel(this);
    title_->setObjectName("title");
    // Plain text keeps Qt from reading a translation as rich text.
    title_->setTextFormat(Qt::PlainText);
    title_->setWordWrap(true);
    title_->setAlignment(Qt::AlignCenter);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    subtitle_ = new QLabel(this);
    subtitle_->setObjectName("subtitle");
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setWordWrap(true);
    subtitle_->setAlignment(Qt::AlignCenter);
    // Clicks on the texts must reach the button, as with the tile.
    for (QLabel* label : {title_, subtitle_}) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    // As wide as the tile: keeps the texts centred.
    row->addSpacing(kTileSize);
    // Must come last, since it writes into both labels.
    retranslate();
}

QString SignInProviderButton::title() const { return title_->text(); }

// A button without a parent may find no localizations above it; the StateError is then caught and
// the current ones are used. Being placed in a parent and being shown each run this again, which
// replaces such early texts.
void SignInProviderButton::retranslate() {
    const AppLocalizations* texts = nullptr;
    try {
        texts = &AppLocalizations::of(this);
    } catch (const StateError&) {
        texts = &currentAppLocalizations();
    }
    title_->setText(providerButtonLabel(provider_, flow_, *texts));
    subtitle_->setText(providerButtonSubtitle(provider_, *texts));
    // The button has no text of its own, so a screen reader needs the title set here, again after
    // each language change.
    setAccessibleName(title_->text());
}

void SignInProviderButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) retranslate();
    QPushButton::changeEvent(event);
}

// ParentChange reaches only the widget that was moved, not its descendants. Translating again on
// show covers a button whose ancestor was placed in the page later.
void SignInProviderButton::showEvent(QShowEvent* event) {
    retranslate();
    QPushButton::showEvent(event);
}

}  // namespace zelvo
