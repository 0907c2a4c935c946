// The support views: the contacts panel as the settings screen's support card shows it, the support
// chat (a newcomer's empty dialog, a conversation, an error), and the bug report form over a page
// (empty, filled, refused).
#include <memory>

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/scrolling_column.h"
#include "app/support/bug_report/bug_report_dialog.h"
#include "app/support/bug_report/bug_report_service.h"
#include "app/support/chat/ui/support_chat_view.h"
#include "app/support/contacts/support_contacts_panel.h"
#include "engine/async/spawn.h"
#include "engine/ui/modal_sheet.h"
#include "tests/gallery/screen_gallery.h"

namespace zelvo {
namespace {

// What the backend answers in the picture's language.
SupportInfo sampleInfo(AppLanguage language, bool withBot) {
    const bool arabic = language == AppLanguage::ar;
    SupportInfo info;
    info.title = arabic ? "دعم Zelvo VPN" : "Zelvo VPN Support";
    info.description = arabic ? "إذا كان الاتصال أو الاشتراك أو تسجيل الدخول غير مستقر، راسلنا في التطبيق أو عبر بوت الدعم."
                              : "If VPN, subscription, or sign-in is unstable, contact us in the app or through the "
                                "Telegram support bot.";
    info.workingHours = arabic ? "يوميا من 10:00 إلى 21:00 بتوقيت موسكو" : "MSK: Mon-Fri 10:00-21:00, Sat-Sun 12:00-18:00";
    // The middle entry holds only spaces, so the panel receives three entries of which two have
    // text.
    info.quickActions = {arabic ? "لمشاكل الاتصال أرفق الجهاز وبلد الخادم ولقطة للخطأ."
                                : "For connection issues, include device, server country, and an error screenshot.",
                         "  ",
                         arabic ? "يمكنك تقييم الدعم بعد حل المشكلة." : "You can rate support after the issue is resolved."};
    // The contacts differ in what they carry: the bot has a handle and an empty link, the website
    // a long link and an empty value, the other two both. A change to the panel's handling of
    // missing parts shows up here.
    if (withBot) info.contacts.push_back({"telegram_support_bot", arabic ? "بوت الدعم" : "Support bot", "@zelvo_support_bot", ""});
    info.contacts.push_back({"email", arabic ? "الدعم" : "Support", "support@zelvo.app", "mailto:support@zelvo.app"});
    info.contacts.push_back({"telegram", arabic ? "الأخبار" : "News", "t.me/zelvo_news", "https://t.me/zelvo_news"});
    info.contacts.push_back({"website", arabic ? "الموقع" : "Website", "",
                             "https://zelvo.app/support/articles/connection-troubleshooting-for-desktop-clients"});
    return info;
}

const GalleryRegistration kSupportContacts{
    {"support-contacts",
     {"loading", "unavailable", "loaded", "preparing-link"},
     [](const std::string& name, GalleryEnvironment& environment) -> QWidget* {
         auto* page = new QWidget;
         auto* outer = new QVBoxLayout(page);
         outer->setContentsMargins(0, 0, 0, 0);
         QVBoxLayout* column = addScrollingColumn(page, outer, 560, 20, spacing::kLarge);
         const ColorScheme& scheme = appColorScheme();
         // The card's parent is the widget that the scrolling column lays out, not the page, so it
         // moves with the scrolled content.
         auto* card = new QFrame(column->parentWidget());
         card->setObjectName("supportCard");
         // The object name in the selector keeps the background and the rounded corners on the
         // card alone, without touching frames nested in it. The QLabel rule has no such limit and
         // colours every label below the card, the panel's included.
         card->setStyleSheet(QStringLiteral("QFrame#supportCard { background: %1; border-radius: 16px; } QLabel { color: %2; }")
                                 .arg(scheme.surfaceContainer.name(), scheme.onSurface.name()));
         auto* cardLayout = new QVBoxLayout(card);
         cardLayout->setContentsMargins(spacing::kLarge, spacing::kLarge, spacing::kLarge, spacing::kLarge);
         cardLayout->setSpacing(spacing::kMedium);
         // A link is prepared from contacts that are already there, so that state shows the loaded
         // card as well and differs only in the last argument of setContent.
         const bool loaded = name == "loaded" || name == "preparing-link";
         const SupportInfo info = sampleInfo(environment.language(), true);
         if (loaded) {
             auto* title = new QLabel(QString::fromStdString(info.title), card);
             title->setObjectName("supportCardTitle");
             title->setTextFormat(Qt::PlainText);
             QFont bold = title->font();
             bold.setBold(true);
             // Scaled from the label's own font rather than set to a fixed size: 10 points become
             // 11.5.
             bold.setPointSizeF(bold.pointSizeF() * 1.15);
             title->setFont(bold);
             cardLayout->addWidget(title);
         }
         auto* panel = new SupportContactsPanel(SupportContactsActions{}, card);
         cardLayout->addWidget(panel);
         column->addWidget(card);
         column->addStretch(1);
         QWidget* frame = environment.inFrame(page);
         // The four states map to the arguments so: "loading" is true, nothing, false;
         // "unavailable" is false, nothing, false; "loaded" is false, the info, false;
         // "preparing-link" is false, the info, true. No contacts without loading is thus what
         // makes the unavailable picture.
         panel->setContent(name == "loading", loaded ? std::optional(info) : std::nullopt, name == "preparing-link");
         // Has to follow setContent, since findChildren sees only the labels that exist at that
         // moment. Values are addresses and handles, which read the same in every language.
         for (auto* value : panel->findChildren<QLabel*>("value")) value->setProperty("languageNeutral", true);
         return frame;
     }}};

// Sets only the id, the author type and the body; the other fields of the message keep their
// protobuf defaults, so there is no time or attachment to rely on in these pictures.
usermanager::SupportDialogMessageInfo message(const char* id, const char* author, const std::string& body) {
    usermanager::SupportDialogMessageInfo m;
    m.set_message_id(id);
    m.set_author_type(author);
    m.set_body(body);
    return m;
}

const GalleryRegistration kSupportChat{
    {"support-chat",
     {"empty", "conversation", "error", "signed-out"},
     [](const std::string& name, GalleryEnvironment& environment) -> QWidget* {
         const bool arabic = environment.language() == AppLanguage::ar;
         auto* view = new SupportChatView;
         QWidget* frame = environment.inFrame(view);
         SupportChatViewModel model;
         // Created for every state, so the model gets an empty list, not a null pointer, in
         // "empty" and "signed-out".
         auto messages = std::make_shared<std::vector<usermanager::SupportDialogMessageInfo>>();
         if (name == "conversation" || name == "error") {
             messages->push_back(message("m-1", "user", arabic ? "ينقطع الاتصال كل ساعة تقريبا على شبكة المنزل."
                                                               : "The VPN drops about every hour on my home network."));
             // Two support messages in a row, between two of the user's, so the conversation shows
             // both a change of author and a run by the same one.
             messages->push_back(message("m-2", "support", arabic ? "شكرا، وصلتنا رسالتك. سيرد عليك أحد المشغلين هنا قريبا."
                                                                  : "Thanks, we got your message. An operator will answer here shortly."));
             messages->push_back(message("m-3", "support", arabic ? "هل يحدث ذلك مع كل المواقع أم مع موقع واحد فقط؟"
                                                                  : "Does it happen with every location or only one?"));
             messages->push_back(message("m-4", "user", arabic ? "مع كل المواقع." : "With every location."));
         }
         model.messages = messages;
         // The error comes on top of the full conversation: the messages stay in the model beside
         // the error text.
         if (name == "error") model.errorText = "support chat did not acknowledge the message";
         if (name == "signed-out") {
             // As the controller hands it without a session: its own error kept, the view's notice shown.
             model.errorText = "Bad state: support chat requires an active session";
             model.needsSession = true;
         }
         // The model is handed over once, when complete. Changes made to it after this call would
         // not be part of what was presented.
         view->present(model);
         if (name == "error") {
             // The draft is typed straight into the input because the model carries none here. It
             // stands for the text still in the field after a failed send.
             view->input()->setPlainText(arabic ? "هل من جديد؟" : "Any news?");
             for (auto* label : view->findChildren<QLabel*>("text")) label->setProperty("languageNeutral", true);
         }
         return frame;
     }}};

// As the settings screen answers a refusal: the server's message for the form.
QCoro::Task<> refuse(BugReportDraft) {
    // The failure is wrapped in an exception pointer and turned into text by the same function the
    // app uses, so the picture shows its wording for a "rate_limited" refusal rather than a text
    // made up for the gallery.
    const auto failure = std::make_exception_ptr(
        BugReportSubmissionError("Too many bug reports today. Try again tomorrow.", "rate_limited"));
    // The co_return after the throw is never reached, but it makes this function a coroutine. The
    // exception is then kept in the task and rethrown where the task is awaited; without it the
    // call itself would throw, before there was a task to await.
    throw BugReportFormError(bugReportFailureText(failure, false).toStdString());
    co_return;
}

const GalleryRegistration kBugReport{
    {"bug-report",
     {"empty", "filled", "error"},
     [](const std::string& name, GalleryEnvironment& environment) -> QWidget* {
         auto* page = new QWidget;
         QWidget* frame = environment.inFrame(page);
         // The empty draft still has a topic, "connection". The filled one uses "payment", so the
         // two pictures also differ in the selected topic.
         BugReportDraft draft{"", "", "connection"};
         if (name != "empty")
             draft = {"VPN drops every hour", "The connection drops about every hour on my home Wi-Fi and comes back by itself.",
                      "payment"};
         // The sheet is a child of the page, which is already in the frame at this point, and
         // opens over it with the dialog as its content.
         auto* sheet = new ModalSheet(page);
         // The refusing submit handler is given in all three states, but only "error" submits, so
         // the other two never reach it.
         auto* dialog = new BugReportDialog(BugReportDialogInput{draft, {}, refuse});
         sheet->setContent(dialog);
         sheet->open();
         // The form's texts are English in every language but Russian.
         for (auto* widget : dialog->findChildren<QWidget*>()) widget->setProperty("languageNeutral", true);
         // Runs after the texts are marked and the sheet is open. Submitting is a coroutine while
         // this builder returns a plain widget, so it is spawned, not awaited. The handler throws
         // without waiting for anything, so no virtual time has to pass before the refusal
         // arrives.
         if (name == "error") spawn(dialog->state().submit("Add a short title.", "Describe what happened."), "gallery.bugReport");
         return frame;
     }}};

}  // namespace
}  // namespace zelvo
