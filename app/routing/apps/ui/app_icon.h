// The square icon of an application in the picker and on the routing card: the icon bytes when there
// are some, else the result of a pending load once it brings bytes, else (and meanwhile) a fallback
// tile whose glyph and colour follow keywords in the application's name and detail.
//
//   auto* icon = new AppIcon(app.name, app.detail, app.iconBytes, state.appIconFuture(app), 36, 10);
#pragma once

#include <optional>
#include <string>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QWidget>

#include "engine/async/alive_guard.h"
#include "app/routing/apps/installed_app.h"
#include "engine/async/shared_future.h"

namespace zelvo {

// The drawn glyphs of the fallback tile, one per keyword group.
enum class AppCategoryGlyph {
    system, game, bank, government, market, groceries, delivery, maps, travel, video,
    music, mail, files, browser, assistant, social, realEstate, work, messenger, generic
};

struct AppCategoryIcon {
    char32_t codePoint;  // the glyph's place in the toolkit's icon font, kept as the group's name
    AppCategoryGlyph glyph;
    QColor colour;

    bool operator==(const AppCategoryIcon&) const = default;
};

// The first keyword group whose keyword the lower-cased "name detail" holds, else the generic one.
AppCategoryIcon appCategoryIcon(const std::string& name, const std::optional<std::string>& detail);

// Draws `glyph` in `colour` inside `box`.
void paintAppCategoryGlyph(QPainter& painter, AppCategoryGlyph glyph, const QRectF& box, const QColor& colour);

class AppIcon : public QWidget {
public:
    AppIcon(std::string name, std::optional<std::string> detail, std::optional<QByteArray> iconBytes,
            std::optional<IconFuture> iconFuture, double size = 36, double radius = 10, QWidget* parent = nullptr);

    // Shows the bytes `iconFuture` brings once it brings an image; the fallback stays meanwhile.
    void follow(IconFuture iconFuture);

    // Whether an image is shown (false: the fallback tile).
    bool showsImage() const { return !image_.isNull(); }
    const AppCategoryIcon& fallback() const { return fallback_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showBytes(const QByteArray& bytes);

    double size_;
    double radius_;
    AppCategoryIcon fallback_;
    QImage image_;
    AliveGuard alive_;
};

}  // namespace zelvo
