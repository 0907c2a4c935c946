// The base of every screen's view: its texts follow the frame it sits under.
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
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

    // Built before it is placed (as a navigator's home page is): no texts and no failure until the
    // frame's language change reaches it.
    auto* outside = new GreetingView;
    EXPECT_EQ(outside->retranslations, 0);
    EXPECT_TRUE(outside->label->text().isEmpty());
    outside->setParent(&frame);

    switchLanguage(&frame, AppLanguage::ar);
    EXPECT_EQ(inside->label->text(), "مرحبا");
    EXPECT_EQ(outside->label->text(), "مرحبا");
    switchLanguage(&frame, AppLanguage::zh);
    EXPECT_EQ(outside->label->text(), "你好");
}

}  // namespace
}  // namespace zelvo
