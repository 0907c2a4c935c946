// The code-drawn icons are shared by their look: the same look gives the same icon (so the toolkit's
// scaled copies of it are found again), and any difference in the look gives another icon.
#include <gtest/gtest.h>

#include <QColor>
#include <QIcon>
#include <QImage>

#include <functional>
#include <string>

#include "app/shell/ui/line_icons.h"
#include "app/support/support_icons.h"

namespace zelvo {
namespace {

// Runs a table of icon pairs, each with the verdict whether both requests must give one shared
// icon. The table holds deferred calls, so both icons of a row are made inside the loop, one right
// after the other, and then compared by cache key and by pixels.
TEST(SharedIconsTest, TheSameLookIsOneIconAndEveryDifferenceAnother) {
    const QColor grey(0x60, 0x60, 0x60);
    // The inner lambda captures by value because it runs after this helper has returned;
    // references to icon, colour and size would dangle by then.
    const auto line = [](LineIcon icon, QColor colour, int size) { return [=] { return lineIcon(icon, colour, size); }; };
    const auto support = [](SupportIcon icon, QColor colour, int size, bool mirrored) {
        return [=] { return supportIcon(icon, colour, size, mirrored); };
    };
    struct Case {
        std::string name;
        std::function<QIcon()> first;
        std::function<QIcon()> second;
        bool same;
    };
    // Each differing row changes one property against its partner, so a failure points at that
    // property. The colour steps are small: blue 0x60 against 0x61, or alpha 0x59 (89) against the
    // opaque 255. The last row casts 0 to both enums with equal colour and size, so only the icon
    // family tells the two apart.
    const Case cases[] = {
        {"line icon, same look", line(LineIcon::globe, grey, 20), line(LineIcon::globe, grey, 20), true},
        {"same colour given another way", line(LineIcon::globe, grey, 20), line(LineIcon::globe, QColor("#606060"), 20),
         true},
        {"another line icon", line(LineIcon::globe, grey, 20), line(LineIcon::plus, grey, 20), false},
        {"another colour", line(LineIcon::globe, grey, 20), line(LineIcon::globe, QColor(0x60, 0x60, 0x61), 20), false},
        {"another alpha", line(LineIcon::globe, grey, 20), line(LineIcon::globe, QColor(0x60, 0x60, 0x60, 0x59), 20),
         false},
        {"another size", line(LineIcon::globe, grey, 20), line(LineIcon::globe, grey, 22), false},
        {"support icon, same look", support(SupportIcon::back, grey, 20, false), support(SupportIcon::back, grey, 20, false),
         true},
        {"mirrored", support(SupportIcon::back, grey, 20, false), support(SupportIcon::back, grey, 20, true), false},
        {"another support icon", support(SupportIcon::back, grey, 20, false), support(SupportIcon::bug, grey, 20, false),
         false},
        {"support and line icon of one number", support(SupportIcon(0), grey, 20, false), line(LineIcon(0), grey, 20),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QIcon first = c.first();
        const QIcon second = c.second();
        // Copies of one QIcon share a cache key, while icons built separately get different keys
        // even when their pixels match, so this detects sharing and not mere likeness.
        EXPECT_EQ(first.cacheKey() == second.cacheKey(), c.same);
        // Whatever is shared looks the same.
        if (c.same)
            EXPECT_EQ(first.pixmap(20, 20).toImage(), second.pixmap(20, 20).toImage());
        else
            EXPECT_NE(first.pixmap(24, 24).toImage(), second.pixmap(24, 24).toImage());
    }
}

}  // namespace
}  // namespace zelvo
