// The support card's panel and rows, with real clicks.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/theme/app_theme.h"
#include "app/support/contacts/support_contacts_panel.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

SupportInfo serverInfo() {
    SupportInfo info;
    info.description = "<a href=\"https://evil.test\">Click</a> us";
    info.workingHours = "  ";
    info.quickActions = {"  Tip with spaces", " ", ""};
    info.contacts = {{"Telegram_Support_Bot", "Bot", "", "https://t.me/zelvo_bot?start=x"},
                     {"EMAIL", "Mail", "help@zelvo.test", "mailto:help@zelvo.test"},
                     {"fax", "Fax", std::string(400, 'w'), ""}};
    return info;
}

class SupportContactsPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        applyAppTheme(window.get());
        AppLocalizations::provide(window.get(), AppLanguage::en);
        new QVBoxLayout(window.get());
        panel = new SupportContactsPanel(
            SupportContactsActions{[this] { log.push_back("telegram"); }, [this] { log.push_back("chat"); },
                                   [this](const SupportContact& c) { log.push_back("open " + c.label); },
                                   [this](const SupportContact& c) { log.push_back("copy " + c.label); }},
            window.get());
        window->layout()->addWidget(panel);
        window->resize(420, 700);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    std::vector<QString> texts(const char* name) const {
        std::vector<QString> out;
        for (auto* label : panel->findChildren<QLabel*>(name)) out.push_back(label->text());
        return out;
    }

    std::unique_ptr<QWidget> window;
    SupportContactsPanel* panel = nullptr;
    std::vector<std::string> log;
};

TEST_F(SupportContactsPanelTest, LoadingAndUnavailableStates) {
    panel->setContent(true, std::nullopt, false);
    EXPECT_EQ(texts("support_status"), (std::vector<QString>{"Loading support contacts"}));
    panel->setContent(false, std::nullopt, false);
    testing::drainEvents();
    EXPECT_EQ(texts("support_status"), (std::vector<QString>{"Support contacts are temporarily unavailable."}));
    AppLocalizations::provide(window.get(), AppLanguage::zh);
    QEvent languageChange(QEvent::LanguageChange);
    QCoreApplication::sendEvent(panel, &languageChange);
    EXPECT_EQ(texts("support_status"), (std::vector<QString>{"支持联系方式暂时不可用。"}));
}

TEST_F(SupportContactsPanelTest, ServerInformationIsPlainTextAndEveryActionReachesItsHandler) {
    panel->setContent(false, serverInfo(), false);
    testing::drainEvents();
    const auto description = panel->findChild<QLabel*>("support_description");
    ASSERT_TRUE(description);
    EXPECT_EQ(description->textFormat(), Qt::PlainText);
    EXPECT_FALSE(description->openExternalLinks());
    EXPECT_FALSE(panel->findChild<QLabel*>("support_hours"));  // blank hours are not shown
    EXPECT_EQ(texts("support_tip"), (std::vector<QString>{"•   Tip with spaces"}));

    auto* telegram = panel->findChild<QPushButton*>("support_open_telegram");
    ASSERT_TRUE(telegram);
    EXPECT_EQ(telegram->text(), "Open linked Telegram support");
    QTest::mouseClick(telegram, Qt::LeftButton);
    QTest::mouseClick(panel->findChild<QPushButton*>("support_open_chat"), Qt::LeftButton);

    // A contact without a value shows and copies its url; the whole row opens it.
    auto* bot = panel->findChild<SupportContactRow*>("support_contact_0");
    ASSERT_TRUE(bot);
    EXPECT_EQ(bot->shownValue(), "https://t.me/zelvo_bot?start=x");
    QTest::mouseClick(bot->findChild<QPushButton*>("copy"), Qt::LeftButton);
    EXPECT_EQ(bot->findChild<QPushButton*>("copy")->toolTip(), "Copy");
    QTest::mouseClick(bot, Qt::LeftButton, {}, QPoint(4, bot->height() / 2));
    QTest::mouseClick(panel->findChild<SupportContactRow*>("support_contact_1")->findChild<QPushButton*>("open"),
                      Qt::LeftButton);
    EXPECT_EQ(log, (std::vector<std::string>{"telegram", "chat", "copy Bot", "open Bot", "open Mail"}));

    // A long value shows four lines at most, the last one cut.
    auto* fax = panel->findChild<SupportContactRow*>("support_contact_2");
    const QStringList lines = fax->displayedValue().split('\n');
    EXPECT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
}

TEST_F(SupportContactsPanelTest, TheTelegramButtonNeedsABotContactAndWaitsWhilePreparing) {
    SupportInfo info = serverInfo();
    panel->setContent(false, info, true);
    testing::drainEvents();
    auto* telegram = panel->findChild<QPushButton*>("support_open_telegram");
    ASSERT_TRUE(telegram);
    EXPECT_FALSE(telegram->isEnabled());
    EXPECT_EQ(telegram->text(), "Preparing secure link");

    info.contacts.erase(info.contacts.begin());
    panel->setContent(false, info, false);
    testing::drainEvents();
    EXPECT_FALSE(panel->findChild<QPushButton*>("support_open_telegram"));
    EXPECT_TRUE(panel->findChild<QPushButton*>("support_open_chat")->isEnabled());
}

}  // namespace
}  // namespace zelvo
