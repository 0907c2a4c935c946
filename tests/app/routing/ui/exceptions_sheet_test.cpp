// The exceptions sheet on an offscreen window, driven by real clicks and typing: how a rules field is
// read, the working copies its toggles make, and what Save and Cancel give back; and the home screen's
// hooks that open it and the application picker over its window.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/connection/home/home_sheets.h"
#include "app/routing/apps/ui/app_selection_sheet.h"
#include "app/routing/bypass_service.h"
#include "app/routing/ui/exceptions_sheet.h"
#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "engine/async/spawn.h"
#include "engine/ui/text_direction.h"
#include "tests/support/event_loop.h"

namespace zelvo::testing {
namespace {

using Strings = std::vector<std::string>;

// Each piece is trimmed and empty pieces vanish, so runs of separators are harmless. The "\r" of a
// Windows line break does not stay attached to "localhost" either.
TEST(ParseExceptionInput, SplitsAtLineBreaksCommasAndSemicolonsAndKeepsTheFirstSpelling) {
    const struct {
        const char* text;
        Strings rules;
    } cases[] = {
        {"example.com, example.org;\n\n mail.example.net ;;,\n", {"example.com", "example.org", "mail.example.net"}},
        {"Example.COM\nexample.com\nEXAMPLE.com", {"Example.COM"}},
        {",;\n\n ;, ", {}},
        {"", {}},
        // Nothing is checked: what is not a rule stays, to be counted and later skipped.
        {"2001:db8::/32\nlocalhost\r\n10.0.0.0/8", {"2001:db8::/32", "localhost", "10.0.0.0/8"}},
        {"\t1.2.3.4 \t;5.6.7.8", {"1.2.3.4", "5.6.7.8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseExceptionInput(c.text), c.rules);
    }
}

// Gives each test a shown window whose `page` the sheet is opened from. A test calls open(), acts
// on the widgets found through sheet(), waits for `ended` and only then reads `answer`.
class ExceptionsSheetTest : public ::testing::Test {
public:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        auto* column = new QVBoxLayout(window.get());
        page = new QWidget(window.get());
        column->addWidget(page);
        window->resize(520, 900);
        // The tests compare English texts, so the language is fixed here; the Arabic test replaces
        // it before it opens the sheet.
        AppLocalizations::provide(window.get(), AppLanguage::en);
        window->show();
        // Real mouse and key events follow, so the window must be on screen before a test begins.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Undoes the right-to-left direction that the Arabic test applies, so that it does not carry
    // over into later tests.
    void TearDown() override { applyLayoutDirection(nullptr, false); }

    // Opens the sheet on `values`; the answer lands in `answer` once it ends.
    void open(ExceptionsSheetValues values) {
        // Both are reset because one test opens the sheet several times; a leftover `ended` would
        // let the next wait finish at once.
        ended = false;
        answer.reset();
        // The lambda captures nothing and takes what it needs as parameters. Parameters are kept
        // in the coroutine's frame, while captures would go away with the temporary lambda at the
        // end of this statement, with the coroutine still waiting for the sheet.
        spawn(
            [](ExceptionsSheetTest* self, ExceptionsSheetValues v) -> QCoro::Task<> {
                auto shown = showExceptionsSheet(self->page, std::move(v));
                self->answer = co_await std::move(shown);
                // An empty `answer` can mean cancelled or still open; this flag tells the two
                // apart.
                self->ended = true;
            }(this, std::move(values)),
            "test.exceptionsSheet");
        // The sheet appears only once the event loop runs. If it never does, this ASSERT leaves
        // open() alone and the calling test carries on with the failure recorded.
        ASSERT_TRUE(spinUntil([&] { return sheet() && sheet()->isVisible(); }));
    }
    // Looked up anew at each call, so no pointer is kept to a sheet that has closed. It is null
    // while no sheet exists.
    ExceptionsSheet* sheet() const { return window->findChild<ExceptionsSheet*>(); }
    // Tiles are found by object name, "service:" followed by the id; "ai" looks for "service:ai".
    QuickServiceTile* tile(const std::string& id) const {
        return sheet()->findChild<QuickServiceTile*>(QString::fromStdString("service:" + id));
    }
    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    // Replaces the whole content, since the old text is selected and deleted first. Keys are sent
    // one by one, with a line break as Return, so the editor sees what a person would type.
    void type(QPlainTextEdit* editor, const QString& text) {
        editor->setFocus();
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key_Delete);
        for (const QChar c : text) {
            if (c == '\n')
                QTest::keyClick(editor, Qt::Key_Return);
            else
                QTest::keyClicks(editor, QString(c));
        }
    }

    std::unique_ptr<QWidget> window;
    // Owned by `window` as its Qt child, so it must not be deleted separately.
    QWidget* page = nullptr;
    bool ended = false;
    std::optional<ExceptionsSheetResult> answer;
};

TEST_F(ExceptionsSheetTest, OpensOnTheWorkingValuesWithEveryServiceAndRegion) {
    // The order is regions, services, domains text, IP rules text. The two texts are the raw
    // content of the fields; they become lists only in the result.
    open({{"cn"}, {"ai"}, "example.com\n*.example.org", "10.0.0.0/8"});
    ASSERT_EQ(sheet()->tiles().size(), 5u);
    Strings order;
    for (auto* t : sheet()->tiles()) order.push_back(t->id());
    EXPECT_EQ(order, (Strings{"telegram", "instagram", "ai", "banking", "yandex"}));
    for (auto* t : sheet()->tiles()) {
        // Comparing with the id check covers both sides: "ai" must be selected and the other four
        // must not.
        EXPECT_EQ(t->selected(), t->id() == "ai") << t->id();
        EXPECT_EQ(t->width(), QuickServiceTile::kWidth);
        EXPECT_GE(t->height(), QuickServiceTile::kMinHeight);
    }
    EXPECT_EQ(tile("ai")->label(), "AI tools");
    for (auto* chip : sheet()->regions()->chips()) EXPECT_EQ(chip->selected(), chip->code() == "cn") << chip->code();
    EXPECT_EQ(sheet()->domainsEditor()->toPlainText(), "example.com\n*.example.org");
    EXPECT_EQ(sheet()->ipRulesEditor()->toPlainText(), "10.0.0.0/8");
    EXPECT_EQ(sheet()->findChild<QLabel*>("title")->text(), "Exceptions");
    // The sheet stays within 86 % of the window's height.
    EXPECT_LE(sheet()->height(), int(window->height() * ExceptionsSheet::kMaxHeightShare));
}

// The lists are compared with their order. A click removes a selected id and appends an unselected
// one, so {telegram, ai} turns into {ai}, then {ai, telegram}, and banking lands after them.
TEST_F(ExceptionsSheetTest, SaveGivesTheToggledCopiesAndTheParsedFields) {
    open({{"ru", "cn"}, {"telegram", "ai"}, "example.com", ""});
    // Toggled twice: back where it was, but at the end of the set.
    click(tile("telegram"));
    click(tile("telegram"));
    click(tile("banking"));
    // "ru" was selected and goes away, "ir" was not and is appended, which leaves {cn, ir}.
    click(sheet()->regions()->chip("ru"));
    click(sheet()->regions()->chip("ir"));
    // Typing replaces the opening "example.com", which is why it is missing from the answer.
    // "Example.org" repeats the first entry apart from case.
    type(sheet()->domainsEditor(), "example.org, Example.org;\n\nmail.example.net;;");
    // The IPv6 range comes back on Save although isValidBypassIpRule refuses such text; the sheet
    // hands over what was typed.
    type(sheet()->ipRulesEditor(), "1.2.3.4\n2001:db8::/32,,10.10.0.0/16");
    click(sheet()->saveButton());
    ASSERT_TRUE(spinUntil([&] { return ended; }));
    ASSERT_TRUE(answer);
    // Services come last in the result, whereas in the opening values they are second.
    EXPECT_EQ(*answer, (ExceptionsSheetResult{{"cn", "ir"},
                                              {"example.org", "mail.example.net"},
                                              {"1.2.3.4", "2001:db8::/32", "10.10.0.0/16"},
                                              {"ai", "telegram", "banking"}}));
}

TEST_F(ExceptionsSheetTest, SaveWithoutChangesStillAnswersAndCancelOrEscapeGivesNothing) {
    // Used for every round; open() takes a copy, so edits made in one round cannot show up in the
    // next.
    const ExceptionsSheetValues values{{"ru"}, {"yandex"}, "example.com\nexample.net", "10.0.0.0/8"};
    open(values);
    click(sheet()->saveButton());
    ASSERT_TRUE(spinUntil([&] { return ended; }));
    EXPECT_EQ(answer, (ExceptionsSheetResult{{"ru"}, {"example.com", "example.net"}, {"10.0.0.0/8"}, {"yandex"}}));

    const struct {
        const char* name;
        std::function<void(ExceptionsSheetTest&)> leave;
    } exits[] = {
        {"cancel", [](ExceptionsSheetTest& t) { t.click(t.sheet()->cancelButton()); }},
        {"escape", [](ExceptionsSheetTest& t) { QTest::keyClick(t.sheet()->window()->focusWidget(), Qt::Key_Escape); }},
    };
    for (const auto& exit : exits) {
        SCOPED_TRACE(exit.name);
        open(values);
        click(tile("telegram"));
        // Typing also leaves the focus in this editor, so the Escape case sends its key from
        // inside a text field.
        type(sheet()->domainsEditor(), "changed.example");
        exit.leave(*this);
        ASSERT_TRUE(spinUntil([&] { return ended; }));
        EXPECT_FALSE(answer);
        // Lets events still queued from the closed sheet run first, since sheet() searches by type
        // and could otherwise find the old one in the next round.
        drainEvents();
    }
}

TEST_F(ExceptionsSheetTest, ArabicTextsAndTheTileCheckMarkFadesIn) {
    // Language and direction are both set before open(), so the sheet is built with them already
    // in place.
    AppLocalizations::provide(window.get(), AppLanguage::ar);
    applyLayoutDirection(window.get(), true);
    open({{}, {}, "", ""});
    EXPECT_EQ(sheet()->findChild<QLabel*>("title")->text(), "استثناءات");
    EXPECT_EQ(sheet()->saveButton()->text(), "حفظ");
    EXPECT_EQ(sheet()->regions()->chip("ru")->label(), QString::fromStdString(bypassRegionLabel("ru", "ar")));
    EXPECT_EQ(sheet()->layoutDirection(), Qt::RightToLeft);
    click(sheet()->regions()->chip("ir"));
    auto* chip = sheet()->regions()->chip("ir");
    // Read right after the click, when the fade cannot have finished; a mark that appeared at once
    // would fail here. The wait that follows requires exactly 1.0.
    EXPECT_LT(chip->checkOpacity(), 1.0);
    EXPECT_TRUE(spinUntil([&] { return chip->checkOpacity() == 1.0; }, std::chrono::seconds(2)));
}

TEST_F(ExceptionsSheetTest, TheHomeScreenOpensTheRealSheetAndPickerOverItsWindow) {
    // `host` is captured by reference and asked for through the function, so clearing it further
    // down changes what the same `sheets` object sees.
    QWidget* host = page;
    HomeSheets sheets = homeSheetsOver([&host] { return host; });
    // The outer optional says whether the call has ended, the inner one whether it gave a result
    // or was cancelled.
    std::optional<std::optional<ExceptionsSheetResult>> edited;
    spawn(
        [](HomeSheets s, std::optional<std::optional<ExceptionsSheetResult>>* out) -> QCoro::Task<> {
            auto editing = s.editExceptions({{"ir"}, {}, "", ""});
            *out = co_await std::move(editing);
        }(sheets, &edited),
        "test.homeExceptions");
    ASSERT_TRUE(spinUntil([&] { return sheet() && sheet()->isVisible(); }));
    click(sheet()->saveButton());
    ASSERT_TRUE(spinUntil([&] { return edited.has_value(); }));
    EXPECT_EQ(*edited, (ExceptionsSheetResult{{"ir"}, {}, {}, {}}));

    std::optional<std::optional<std::vector<std::string>>> chosen;
    AppSelectionRequest request;
    // One application with a total of 1 makes the first page the whole list; the page loader below
    // would only add an empty page.
    request.firstPage.apps = {InstalledApp{"com.example.mail", "Mail", {}, {}, {}, {}, false}};
    request.firstPage.total = 1;
    // The completer is given its value before the future is returned, so the picker gets "no icon"
    // without waiting.
    request.iconLoader = [](const InstalledApp&) {
        Completer<std::optional<QByteArray>> none;
        none.setValue(std::nullopt);
        return none.future();
    };
    request.pageLoader = [](int, std::string) -> QCoro::Task<InstalledAppPage> { co_return InstalledAppPage{}; };
    // The request goes in as a copy because it is used again at the end of the test.
    spawn(
        [](HomeSheets s, AppSelectionRequest r, std::optional<std::optional<std::vector<std::string>>>* out) -> QCoro::Task<> {
            auto picking = s.chooseApps(std::move(r));
            *out = co_await std::move(picking);
        }(sheets, request, &chosen),
        "test.homePicker");
    AppSelectionSheet* picker = nullptr;
    // The pointer is assigned inside the condition, so each try searches again and the last one
    // leaves the visible picker in `picker`.
    ASSERT_TRUE(spinUntil([&] { return (picker = window->findChild<AppSelectionSheet*>()) && picker->isVisible(); }));
    click(picker->row("com.example.mail"));
    click(picker->applyButton());
    ASSERT_TRUE(spinUntil([&] { return chosen.has_value(); }));
    EXPECT_EQ(*chosen, std::vector<std::string>{"com.example.mail"});

    // With no window to open over, nothing opens and nothing is chosen.
    host = nullptr;
    // The answer is the same empty one that Cancel gives, so a caller cannot tell the two apart.
    EXPECT_EQ(runTask(sheets.editExceptions({})), std::nullopt);
    EXPECT_EQ(runTask(sheets.chooseApps(request)), std::nullopt);
}

}  // namespace
}  // namespace zelvo::testing
