// Bug reports over the fake backend, and the form with real typing and clicks.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/support/bug_report/bug_report_dialog.h"
#include "app/support/bug_report/bug_report_service.h"
#include "engine/async/shared_future.h"
#include "tests/app/api/support/api_fixture.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using testing::kUserManager;
using testing::runTask;
using usermanager::CreateBugReportRequest;
using usermanager::CreateBugReportResponse;

// Stands where the diagnostics service goes: a report of the known shape without probes, and a
// sensitive-data test that finds what the test says.
class ReportWithoutProbes : public BugReportDiagnostics {
public:
    QCoro::Task<nlohmann::ordered_json> reportWithoutManifest() override {
        // Counted so that a test can show that no report was built for a submission refused
        // earlier.
        ++builds;
        // The ordered type keeps the members as written, which the check on their order needs. The
        // request's platform, version and build number are expected to match the "app" member
        // here.
        co_return nlohmann::ordered_json::parse(
            R"({"schema":"zelvo-debug-report/v1","app":{"version":"0.1.0+1","platform":"macOS"},"probeManifest":null,)"
            R"("probeMatrix":null,"macOSNetwork":{"supported":true,"vpnStatus":"unknown"}})");
    }
    bool containsSensitiveData(const std::string& text) const override {
        // The empty word has to be excluded: find("") succeeds at position 0, so each report would
        // count as sensitive by default.
        return !sensitiveWord.empty() && text.find(sensitiveWord) != std::string::npos;
    }
    int builds = 0;
    std::string sensitiveWord;
};

CreateBugReportResponse created(const std::string& id, const std::string& key) {
    CreateBugReportResponse r;
    r.set_success(true);
    r.set_bug_ticket_id(id);
    r.set_ticket_key(key);
    return r;
}

// Adds a signed-in session and the service under test to the API fixture. Tests steer the report
// check through `diagnostics`, the same object the service was given.
class BugReportTest : public testing::ApiFixture {
protected:
    void SetUp() override {
        // The base comes first: the lines below use its client and its stored tokens.
        ApiFixture::SetUp();
        storeTokens("access-1", "refresh-1", "user-1");
        service = std::make_unique<BugReportService>(*client, diagnostics);
    }
    std::shared_ptr<ReportWithoutProbes> diagnostics = std::make_shared<ReportWithoutProbes>();
    std::unique_ptr<BugReportService> service;
};

TEST_F(BugReportTest, TheRequestCarriesSevenFieldsAndTheReportWithBugReportLast) {
    // The reply is queued before the submission, since the call is answered from the fake
    // backend's queue.
    backend.enqueue<CreateBugReportResponse>(kUserManager, "CreateBugReport", created("42", "BUG-42"));
    const BugReportResult result =
        runTask(service->submit("  VPN\tdrops  ", "It drops\n\nevery   hour.\r\n", " Connection Issue "));
    EXPECT_EQ(result.bugTicketId, "42");
    EXPECT_EQ(result.ticketKey, "BUG-42");

    const auto calls = backend.callsTo(kUserManager, "CreateBugReport");
    // Fatal, because calls[0] is read right after it.
    ASSERT_EQ(calls.size(), 1u);
    const auto request = calls[0].requestAs<CreateBugReportRequest>();
    // Outer whitespace is cut and each inner run of it, tabs and line breaks included, becomes one
    // space.
    EXPECT_EQ(request.title(), "VPN drops");
    EXPECT_EQ(request.description(), "It drops every hour.");
    EXPECT_EQ(request.category(), "connection_issue");
    EXPECT_EQ(request.platform(), "macOS");
    // The report's "0.1.0+1" is split at the plus: the part before it is the version, the part
    // after it the build number.
    EXPECT_EQ(request.app_version(), "0.1.0");
    EXPECT_EQ(request.build_number(), "1");
    EXPECT_FALSE(request.has_locale());
    EXPECT_EQ(calls[0].header("authorization"), "Bearer access-1");
    // The recorded deadline is a point in time, so what is left of it has already shrunk since the
    // call. The lower bound of 12 s leaves 3 s for a slow run while still telling a 15 s limit
    // from a much shorter one.
    const auto left = *calls[0].deadline - std::chrono::system_clock::now();
    EXPECT_LE(left, 15s);
    EXPECT_GT(left, 12s);

    const auto report = nlohmann::ordered_json::parse(request.diagnostics_json());
    // Parsing and dumping again gives the same string only if the original had no extra
    // whitespace; dump() without an indent writes none.
    EXPECT_EQ(request.diagnostics_json(), report.dump());  // compact
    std::vector<std::string> members;
    for (const auto& item : report.items()) members.push_back(item.key());
    // "bugReport" is added behind the report's own members, and the two null members are kept, not
    // dropped.
    EXPECT_EQ(members, (std::vector<std::string>{"schema", "app", "probeManifest", "probeMatrix", "macOSNetwork", "bugReport"}));
    EXPECT_TRUE(report["probeManifest"].is_null());
    EXPECT_TRUE(report["probeMatrix"].is_null());
    // The report repeats the category in its normalised form, the same as in the request, not as
    // it was typed.
    EXPECT_EQ(report["bugReport"].dump(), R"({"category":"connection_issue","submittedFrom":"settings"})");
}

TEST_F(BugReportTest, CategoriesAndFieldsAreNormalised) {
    // A blank category becomes "bug". Otherwise the ends are trimmed, letters are lowered and each
    // inner space turns into an underscore. Runs are not merged, unlike in titles: " Slow  Speed "
    // has two inner spaces and gives "slow__speed".
    const struct {
        const char* given;
        const char* sent;
    } categories[] = {{"", "bug"}, {"  \t", "bug"}, {"UI", "ui"}, {"Connection Issue", "connection_issue"},
                      {"payment", "payment"}, {" Slow  Speed ", "slow__speed"}};
    for (const auto& c : categories) EXPECT_EQ(normalizeBugReportCategory(c.given), c.sent) << c.given;

    // The first plus separates name and build, so "1+2+3" gives "1" and "2+3". With nothing before
    // the plus the whole text stays the name, as for "+7"; with nothing after it the build is
    // empty.
    const struct {
        const char* text;
        const char* name;
        const char* build;
    } versions[] = {{"0.1.0+1", "0.1.0", "1"}, {"2.0", "2.0", ""}, {"+7", "+7", "7"}, {"3.1+", "3.1", ""}, {"1+2+3", "1", "2+3"}};
    for (const auto& v : versions) {
        EXPECT_EQ(bugReportVersionName(v.text), v.name) << v.text;
        EXPECT_EQ(bugReportBuildNumber(v.text), v.build) << v.text;
    }
    // No-break spaces and the Unicode line separator count as whitespace too, at the ends as well
    // as inside.
    EXPECT_EQ(requireReportField("\u00a0 a \n\u00a0\u2028 b\u00a0", "title"), "a b");
    try {
        requireReportField(" \n\t ", "description");
        FAIL() << "expected the empty field to be refused";
    } catch (const BugReportSubmissionError& e) {
        // An error without a code has no parentheses in its text form; compare the sensitive-data
        // error in the next test, which has one.
        EXPECT_EQ(e.textForm(), "BugReportSubmissionException: description is required");
    }
}

TEST_F(BugReportTest, EmptyFieldsAndSensitiveReportsSendNothing) {
    EXPECT_THROW(runTask(service->submit(" ", "text", "ui")), BugReportSubmissionError);
    EXPECT_THROW(runTask(service->submit("title", "\n", "ui")), BugReportSubmissionError);
    // Both fields are checked before the report is built, so a refused form costs no diagnostics
    // run.
    EXPECT_EQ(diagnostics->builds, 0);

    // This is a member name in the canned report, so the check is bound to find it there.
    diagnostics->sensitiveWord = "macOSNetwork";
    try {
        runTask(service->submit("title", "text", "ui"));
        FAIL() << "expected the sensitive refusal";
    } catch (const BugReportSubmissionError& e) {
        EXPECT_EQ(e.message(), "Bug report diagnostics still contain sensitive data after redaction");
        EXPECT_EQ(e.code(), "diagnostics.payload_sensitive_data");
        EXPECT_EQ(e.textForm(), "BugReportSubmissionException(diagnostics.payload_sensitive_data): Bug report "
                                "diagnostics still contain sensitive data after redaction");
    }
    // The user's own words are not tested: a title that looks sensitive still goes.
    diagnostics->sensitiveWord = "my-secret-title";
    backend.enqueue<CreateBugReportResponse>(kUserManager, "CreateBugReport", created("1", ""));
    EXPECT_EQ(runTask(service->submit("my-secret-title", "text", "ui")).bugTicketId, "1");
    // One call in the whole test, the last one: the three refused submissions before it never
    // reached the backend.
    EXPECT_EQ(backend.callsTo(kUserManager, "CreateBugReport").size(), 1u);
}

TEST_F(BugReportTest, RefusalsCarryTheServersMessageAndCode) {
    // The second case leaves message and code empty: a standard sentence takes the message's
    // place, and the parentheses for the code disappear.
    const struct {
        const char* message;
        const char* code;
        const char* textForm;
    } cases[] = {
        {"Too many reports", "rate_limited", "BugReportSubmissionException(rate_limited): Too many reports"},
        {"", "", "BugReportSubmissionException: Bug report submission failed"},
    };
    for (const auto& c : cases) {
        CreateBugReportResponse refused;
        refused.set_success(false);
        refused.set_message(c.message);
        refused.set_error_code(c.code);
        backend.enqueue<CreateBugReportResponse>(kUserManager, "CreateBugReport", refused);
        try {
            runTask(service->submit("t", "d", "ui"));
            // Not FAIL(), which would leave the test: the remaining cases should still run.
            ADD_FAILURE() << "expected a refusal";
        } catch (const BugReportSubmissionError& e) {
            EXPECT_EQ(e.textForm(), c.textForm);
        }
    }
    // A failed call comes through as GrpcError and is not turned into a submission error, so
    // callers have to handle both types.
    backend.enqueueError(kUserManager, "CreateBugReport", grpc::StatusCode::UNAVAILABLE, "down");
    EXPECT_THROW(runTask(service->submit("t", "d", "ui")), GrpcError);
    // What the form shows for each.
    const auto failure = [](auto error) { return std::make_exception_ptr(error); };
    // The user sees the server's message trimmed and without its code. A blank message, or a
    // failed call with its technical "down", gives the general sentence, in Russian when the flag
    // is true.
    EXPECT_EQ(bugReportFailureText(failure(BugReportSubmissionError("  Too many reports ", "x")), false), "Too many reports");
    EXPECT_EQ(bugReportFailureText(failure(BugReportSubmissionError(" ")), false), "Could not send the bug report. Try again.");
    EXPECT_EQ(bugReportFailureText(failure(GrpcError(14, "down")), true),
              "Не удалось отправить баг-репорт. Попробуйте ещё раз.");
}

// Opens the form in a real window with a submission the test controls: it notes the draft, waits
// for `gate`, then fails with `failWith` or succeeds if that is empty.
class BugReportDialogTest : public ::testing::Test {
protected:
    BugReportDialog* open(BugReportDraft initial, AppLanguage language = AppLanguage::en) {
        // Replacing the window deletes the previous one together with its dialog, so pointers from
        // an earlier open() must not be used afterwards.
        window = std::make_unique<QWidget>();
        // Theme and language are set on the window before the dialog is created as its child.
        applyAppTheme(window.get());
        AppLocalizations::provide(window.get(), language);
        new QVBoxLayout(window.get());
        auto* dialog = new BugReportDialog(
            BugReportDialogInput{std::move(initial), [this](const BugReportDraft& d) { drafts.push_back(d); },
                                 [this](BugReportDraft d) -> QCoro::Task<> {
                                     // Noted before the wait, so a test can look at the draft
                                     // while the submission is still running.
                                     submitted.push_back(d);
                                     co_await gate.future();
                                     // Read after the gate opens, so the value at that moment
                                     // decides the outcome, not the one at the click.
                                     if (!failWith.empty()) throw BugReportSubmissionError(failWith);
                                 }},
            window.get());
        window->layout()->addWidget(dialog);
        window->resize(480, 640);
        window->show();
        // Simulated clicks and keys follow, so the window has to be on screen first.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return dialog;
    }
    template <class W>
    W* find(BugReportDialog* dialog, const char* name) {
        // The lookup needs both the object name and the widget type to match; otherwise it yields
        // null.
        return dialog->findChild<W*>(name);
    }

    std::unique_ptr<QWidget> window;
    std::vector<BugReportDraft> drafts;
    std::vector<BugReportDraft> submitted;
    Completer<void> gate;
    std::string failWith;
};

TEST_F(BugReportDialogTest, TypingPublishesTheDraftAndEmptyFieldsAreRefusedInTheForm) {
    // The description is empty and the category blank. A blank category makes the form choose
    // "connection" instead of showing no choice.
    BugReportDialog* dialog = open({"Kept title", "", " "});
    EXPECT_EQ(find<QLineEdit>(dialog, "bug_report_title")->text(), "Kept title");
    EXPECT_EQ(dialog->state().selectedCategory(), "connection");
    EXPECT_EQ(find<QComboBox>(dialog, "bug_report_category")->currentText(), "Connection");

    auto* submit = find<QPushButton>(dialog, "bug_report_submit");
    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_EQ(find<QLabel>(dialog, "bug_report_error")->text(), "Describe what happened.");
    // Now both fields are empty and the title's message appears, so the title is checked before
    // the description.
    find<QLineEdit>(dialog, "bug_report_title")->clear();
    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_EQ(find<QLabel>(dialog, "bug_report_error")->text(), "Add a short title.");
    EXPECT_TRUE(submitted.empty());

    // The draft keeps the typed spaces: trimming happens when the form is submitted, not while the
    // user is typing.
    QTest::keyClicks(find<QLineEdit>(dialog, "bug_report_title"), " Slow ");
    QTest::keyClicks(find<QPlainTextEdit>(dialog, "bug_report_description"), "line one");
    auto* category = find<QComboBox>(dialog, "bug_report_category");
    // The down key on the focused box moves the choice from Connection to the next entry.
    category->setFocus();
    QTest::keyClick(category, Qt::Key_Down);  // Payment
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(drafts.empty());
    EXPECT_EQ(drafts.back().title, " Slow ");
    EXPECT_EQ(drafts.back().description, "line one");
    EXPECT_EQ(drafts.back().category, "payment");
}

TEST_F(BugReportDialogTest, AFailedSubmissionShowsItsTextAndTheFormCanBeSentAgain) {
    BugReportDialog* dialog = open({" Slow ", " It drops ", "ui"});
    auto* submit = find<QPushButton>(dialog, "bug_report_submit");
    failWith = "Too many reports";
    // The gate is still closed, so the submission stays suspended and the busy state can be
    // checked below.
    QTest::mouseClick(submit, Qt::LeftButton);
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0].title, "Slow");
    EXPECT_EQ(submitted[0].description, "It drops");
    EXPECT_EQ(submitted[0].category, "ui");
    EXPECT_TRUE(dialog->state().isSubmitting());
    EXPECT_EQ(submit->text(), "Sending...");
    for (const char* name : {"bug_report_title", "bug_report_category", "bug_report_description", "bug_report_close",
                             "bug_report_submit"})
        EXPECT_FALSE(dialog->findChild<QWidget*>(name)->isEnabled()) << name;
    QTest::mouseClick(submit, Qt::LeftButton);  // disabled: nothing more is sent
    EXPECT_EQ(submitted.size(), 1u);

    // Opens the gate; draining the events lets the waiting submission resume, throw and reach the
    // form.
    gate.setValue();
    testing::drainEvents();
    EXPECT_FALSE(dialog->state().isSubmitting());
    // The form shows the error's whole text form, class name included, and not the shorter text
    // bugReportFailureText() would give.
    EXPECT_EQ(find<QLabel>(dialog, "bug_report_error")->text(), "BugReportSubmissionException: Too many reports");
    // Trimming applied to the submitted copy; the field still holds what the user had typed.
    EXPECT_EQ(find<QLineEdit>(dialog, "bug_report_title")->text(), " Slow ");
    EXPECT_TRUE(submit->isEnabled());
    EXPECT_EQ(submit->text(), "Send bug report");

    // The old gate is already open and would not hold the second submission back. Both this and
    // clearing `failWith` must come before the click.
    gate = Completer<void>();
    failWith.clear();
    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_EQ(submitted.size(), 2u);
    gate.setValue();
    testing::drainEvents();
    EXPECT_TRUE(dialog->state().isSubmitting());  // the opener closes the form on success
    EXPECT_TRUE(find<QLabel>(dialog, "bug_report_error")->text().isEmpty());
}

TEST_F(BugReportDialogTest, TheFormIsRussianInRussianAndEnglishElseButTheCloseTooltip) {
    BugReportDialog* ru = open({}, AppLanguage::ru);
    EXPECT_EQ(find<QLabel>(ru, "bug_report_heading")->text(), "Баг-репорт");
    EXPECT_EQ(find<QPushButton>(ru, "bug_report_close")->toolTip(), "Отмена");
    // This open() destroys the Russian window, so the checks on `ru` have to be finished by now.
    BugReportDialog* ar = open({}, AppLanguage::ar);
    EXPECT_EQ(find<QLabel>(ar, "bug_report_heading")->text(), "Bug report");
    EXPECT_EQ(find<QPushButton>(ar, "bug_report_submit")->text(), "Send bug report");
    // The tooltip comes from the app's Arabic texts, while the heading and the button of the same
    // form fall back to English.
    EXPECT_EQ(find<QPushButton>(ar, "bug_report_close")->toolTip(), "إلغاء");
}

}  // namespace
}  // namespace zelvo
