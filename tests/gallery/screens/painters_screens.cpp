// The pictures the app draws itself: flags (the drawn ones, a code shown as letters, an empty code),
// the mascot in each state, the sign-in logo enabled and disabled, each in a couple of sizes.
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

#include "app/shell/theme/app_theme.h"
#include "app/shell/ui/painters/bird_painter.h"
#include "app/shell/ui/painters/country_flag_painter.h"
#include "app/shell/ui/painters/google_logo_painter.h"
#include "app/shell/ui/painters/painter_view.h"
#include "tests/gallery/screen_gallery.h"

namespace zelvo {
namespace {

// The painter type is deduced from the argument, so one helper serves flags, birds and logos. The
// fixed size keeps the layout from stretching the view.
template <class Painter>
QWidget* sized(Painter painter, int width, int height) {
    auto* view = new PainterView<Painter>(std::move(painter));
    view->setFixedSize(width, height);
    return view;
}

// Equal stretches at both ends centre the widgets, and bottom alignment lets different sizes stand
// on one line. An empty list gives a row of just the two stretches.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets) {
    auto* layout = new QHBoxLayout;
    layout->setSpacing(spacing::kMedium);
    layout->addStretch();
    for (QWidget* w : widgets) layout->addWidget(w, 0, Qt::AlignBottom);
    layout->addStretch();
    return layout;
}

const GalleryRegistration kPainters{{"painters", {"sheet"}, [](const std::string&, GalleryEnvironment& environment) {
    auto* sheet = new QWidget;
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(spacing::kLarge, spacing::kExtraLarge, spacing::kLarge, spacing::kExtraLarge);
    layout->setSpacing(spacing::kExtraLarge);

    auto* flags = row({});
    // Inserting at count() - 1 puts each flag before the trailing stretch: the first goes in at
    // index 1 of 2 items, the next at index 2 of 3, so the codes keep their order and the row
    // stays centred.
    for (const char* code : {"DE", "RU", "IR", "FR", "GB", "CN", "us", ""})
        flags->insertWidget(flags->count() - 1, sized(CountryFlagPainter(code), 48, 32), 0, Qt::AlignBottom);
    layout->addLayout(flags);
    // Twice the size of the row above, with a lower-case code and a three-letter one among them.
    layout->addLayout(row({sized(CountryFlagPainter("uk"), 96, 64), sized(CountryFlagPainter("CN"), 96, 64),
                           sized(CountryFlagPainter("FR"), 96, 64), sized(CountryFlagPainter("USA"), 96, 64)}));

    // The second argument is a constant in each call, so no timer has to run for the picture.
    layout->addLayout(row({sized(BirdPainter(BirdVisualState::idle, 0.0), 200, 200),
                           sized(BirdPainter(BirdVisualState::connecting, 0.3), 200, 200)}));
    layout->addLayout(row({sized(BirdPainter(BirdVisualState::connected, 0.25), 200, 200),
                           sized(BirdPainter(BirdVisualState::mini, 0.0), 48, 48),
                           sized(BirdPainter(BirdVisualState::mini, 0.0), 96, 96)}));

    // Sizes 36 and 72 appear with and without the flag, so the two variants can be compared at
    // equal size.
    layout->addLayout(row({sized(GoogleLogoPainter(), 18, 18), sized(GoogleLogoPainter(), 36, 36),
                           sized(GoogleLogoPainter(), 72, 72), sized(GoogleLogoPainter(true), 36, 36),
                           sized(GoogleLogoPainter(true), 72, 72)}));
    layout->addStretch();
    return environment.inFrame(sheet);
}}};

}  // namespace
}  // namespace zelvo
