// The painter view repaints when its painter says the picture changed, and only then.
#include <QEvent>
#include <QObject>

#include "app/shell/ui/painters/country_flag_painter.h"
#include "app/shell/ui/painters/painter_view.h"
#include "tests/app/shell/ui/painters/painter_pixels.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

// Counts the Paint events sent to a view while letting them reach it. The test shows the view,
// zeroes the count before each new painter, and drains the event loop so that a pending repaint is
// counted before the check.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        // False passes the event on; true would swallow it, and the view would never draw.
        return false;
    }
};

TEST(PainterViewTest, RepaintsOnlyForAPainterThatDrawsSomethingElse) {
    PainterView<CountryFlagPainter> view(CountryFlagPainter("DE"));
    view.resize(60, 40);
    PaintCounter counter;
    view.installEventFilter(&counter);
    view.show();
    testing::drainEvents();
    ASSERT_GT(counter.paints, 0);

    // Drops the paints from showing the view, which would otherwise fail the zero check below.
    counter.paints = 0;
    view.setPainter(CountryFlagPainter("DE"));
    testing::drainEvents();
    EXPECT_EQ(counter.paints, 0);

    view.setPainter(CountryFlagPainter("FR"));
    testing::drainEvents();
    EXPECT_GT(counter.paints, 0);
    EXPECT_EQ(view.painter().code(), "FR");
    // What it shows is the painter's picture.
    EXPECT_TRUE(testing::looksLike(view.grab().toImage().pixelColor(10, 20), CountryFlagPainter::Colours::kFranceBlue));
}

}  // namespace
}  // namespace zelvo
