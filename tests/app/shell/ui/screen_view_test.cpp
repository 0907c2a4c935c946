// The base of every screen's view: its texts follow the frame it sits under.
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "app/shell/l10n/app_localizations.h"
#include "app/shell/ui/screen_view.h"

namespace zelvo {
namespace {

class GreetingView : public ScreenView {
public:
    explicit GreetingView(QWidget* parent = nullptr) : ScreenView(parent), label(new QLabel(this)) { retranslateNow(); }
    QLabel* label;
    int retranslations = 0;

protected:
    void retranslate(const AppLocalizations& texts) override {
        ++retranslations;
        label->setText(pick(texts, {"Hello", "Привет", "你好", "مرحبا"}));
    }
};

void switchLanguage(QWidget* frame, AppLanguage language) {
    AppLocalizations::provide(frame, language);
    QEvent change(QEvent::LanguageChange);
    for (QWidget* w : frame->findChildren<QWidget*>()) QCoreApplication::sendEvent(w, &change);
}

TEST(ScreenViewTest, TextsComeFromTheFrameAboveAndFollowItsLanguage) {
    QWidget frame;
    AppLocalizations::provide(&frame, AppLanguage::ru);
    // Built under the frame: its texts are there at once.
    auto* inside = new GreetingView(&frame);
    EXPECT_EQ(inside->label->text(), "Привет");

    // Built before it is placed (as a page opened later is): no texts and no failure until it is
    // placed under the frame, then its texts at once, with no language change sent.
    auto* outside = new GreetingView;
    EXPECT_EQ(outside->retranslations, 0);
    EXPECT_TRUE(outside->label->text().isEmpty());
    outside->setParent(&frame);
    EXPECT_EQ(outside->label->text(), "Привет");

    switchLanguage(&frame, AppLanguage::ar);
    EXPECT_EQ(inside->label->text(), "مرحبا");
    EXPECT_EQ(outside->label->text(), "مرحبا");
    switchLanguage(&frame, AppLanguage::zh);
    EXPECT_EQ(outside->label->text(), "你好");
}

// A view deep in a page built on its own gets its texts once the page joins a window under the
// frame: a shown one when it is shown there, a hidden one when the window is first polished; and
// only once for as long as the language stays.
TEST(ScreenViewTest, ViewsInAPagePlacedLaterGetTheirTextsOnceWhenThePageJoinsTheFrame) {
    QWidget frame;
    AppLocalizations::provide(&frame, AppLanguage::ar);
    auto* layout = new QVBoxLayout(&frame);
    frame.resize(200, 200);
    frame.show();

    auto* page = new QWidget;
    auto* shown = new GreetingView(page);
    auto* hidden = new GreetingView(page);
    hidden->hide();
    EXPECT_EQ(shown->retranslations + hidden->retranslations, 0);
    layout->addWidget(page);
    page->show();
    EXPECT_EQ(shown->label->text(), "مرحبا");
    EXPECT_EQ(hidden->label->text(), "مرحبا");

    // A second window, not yet shown: its views get their texts when it is.
    QWidget second;
    AppLocalizations::provide(&second, AppLanguage::zh);
    auto* secondPage = new QWidget;
    auto* later = new GreetingView(secondPage);
    (new QVBoxLayout(&second))->addWidget(secondPage);
    EXPECT_TRUE(later->label->text().isEmpty());
    second.show();
    EXPECT_EQ(later->label->text(), "你好");

    for (int i = 0; i < 3; ++i) {
        page->hide();
        page->show();
        hidden->show();
        hidden->hide();
    }
    EXPECT_EQ(shown->retranslations, 1);
    EXPECT_EQ(hidden->retranslations, 1);
    EXPECT_EQ(later->retranslations, 1);

    // Moved to a window in another language: it follows.
    shown->setParent(&second);
    shown->show();
    EXPECT_EQ(shown->label->text(), "你好");
    EXPECT_EQ(shown->retranslations, 2);
}

}  // namespace
}  // namespace zelvo
