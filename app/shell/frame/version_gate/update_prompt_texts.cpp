/*
 * Chooses the wording of the update prompts without keeping any state. Titles and bodies are
 * settled in two steps: text carried by the policy wins, and otherwise the policy mode selects a
 * sentence. Action labels and result messages do not depend on the policy and go through member(),
 * which reads one catalogue entry. Each function accepts a null catalogue and then falls back to
 * an English text written here.
 */
#include "app/shell/frame/version_gate/update_prompt_texts.h"

#include "app/shell/l10n/app_localizations.h"

namespace zelvo {
namespace {

using Mode = ClientVersionPolicyMode;

// Calls the given catalogue getter through a member pointer, or converts the UTF-8 literal when
// texts is null. For example, badgeUpdateLabel(nullptr) gives "Update" without touching a
// catalogue.
QString member(const AppLocalizations* texts, QString (AppLocalizations::*text)() const, const char* without) {
    return texts ? (texts->*text)() : QString::fromUtf8(without);
}

}  // namespace

QString updatePromptTitle(const ClientVersionPolicyState& state, const AppLocalizations* texts) {
    // Checked before the mode, so a title sent by the policy is shown in whatever language it came
    // in, and also for a mode that has no sentence below.
    if (const std::string own = state.title(); !own.empty()) return QString::fromStdString(own);
    switch (state.mode()) {
        case Mode::softUpdate:
            // The braces hold the sentence in English, Russian, Chinese and Arabic, in that order,
            // and the last argument is the text for a null catalogue. That fallback is worded
            // differently from the English entry: "New Zelvo VPN version" against "Update
            // available".
            return pick(texts, {"Update available", "Доступно обновление", "有可用更新", "يتوفر تحديث"},
                        "New Zelvo VPN version");
        case Mode::updateRequired:
            return pick(texts, {"Update required", "Нужно обновить приложение", "需要更新", "التحديث مطلوب"},
                        "Update Zelvo VPN");
        case Mode::blocked:
            return pick(texts, {"Version blocked", "Версия остановлена", "版本已停用", "تم إيقاف هذا الإصدار"},
                        "This version is no longer supported");
        // Modes that prompt for nothing give an empty string, which callers can pass to a label as
        // it is.
        default:
            return {};
    }
}

QString updatePromptText(const ClientVersionPolicyState& state, const AppLocalizations* texts) {
    // Decided separately from the title, so a policy that sends only a title is shown with that
    // title above the mode's own body text.
    if (const std::string own = state.body(); !own.empty()) return QString::fromStdString(own);
    switch (state.mode()) {
        case Mode::softUpdate:
            return pick(texts,
                        {"Update Zelvo VPN to get the latest improvements.",
                         "Обновите Zelvo VPN, чтобы получить последние улучшения.", "更新 Zelvo VPN，获取最新改进。",
                         "حدّث Zelvo VPN للحصول على أحدث التحسينات."},
                        "A newer version is available. Update when convenient.");
        case Mode::updateRequired:
            return pick(texts,
                        {"This version is no longer supported. Update Zelvo VPN to continue.",
                         "Эта версия больше не поддерживается. Обновите Zelvo VPN, чтобы продолжить.",
                         "当前版本已不再受支持。请更新 Zelvo VPN 后继续。",
                         "هذا الإصدار لم يعد مدعوما. حدّث Zelvo VPN للمتابعة."},
                        "Install the latest version to continue using Zelvo VPN.");
        case Mode::blocked:
            return pick(texts,
                        {"This Zelvo VPN build has been disabled. Install the current version.",
                         "Эта сборка Zelvo VPN отключена. Установите актуальную версию.",
                         "此 Zelvo VPN 构建已停用。请安装最新版本。",
                         "تم تعطيل هذا الإصدار من Zelvo VPN. ثبّت الإصدار الحالي."},
                        "This build has been disabled. Install the latest version.");
        // As with the title, a mode without a prompt has no body.
        default:
            return {};
    }
}

// The badge and the screen read different catalogue entries, update and updateTitle, so changing
// one label leaves the other alone.
QString badgeUpdateLabel(const AppLocalizations* texts) { return member(texts, &AppLocalizations::update, "Update"); }
QString screenUpdateLabel(const AppLocalizations* texts) {
    return member(texts, &AppLocalizations::updateTitle, "Update now");
}
QString supportLabel(const AppLocalizations* texts) { return member(texts, &AppLocalizations::support, "Support"); }
QString sendDiagnosticsLabel(const AppLocalizations* texts) {
    return member(texts, &AppLocalizations::sendReport, "Send diagnostics");
}
QString logOutLabel(const AppLocalizations* texts) { return member(texts, &AppLocalizations::logOut, "Log out"); }
// This and diagnosticsFailedText() are the two outcomes of one upload; sendDiagnostics() on the
// screen picks between them.
QString diagnosticsSentText(const AppLocalizations* texts) {
    return member(texts, &AppLocalizations::reportSent, "Diagnostics sent");
}
QString diagnosticsFailedText(const AppLocalizations* texts) {
    return member(texts, &AppLocalizations::reportFailed, "Could not send diagnostics");
}

}  // namespace zelvo
