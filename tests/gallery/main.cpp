// Renders the screenshot gallery offscreen: zelvo_screens [--out DIR] [--part K/N]. Writes
// DIR/<screen>-<state>.<language>.png for every registered screen and state, in English and Arabic,
// and DIR/README.md. With --part, only the K-th of N shares of the screens (every N-th screen from
// the K-th on, 1-based): the test run renders the gallery in several shares side by side.
// Exits 1 when a picture shows a defect it can detect: a text cut off, an English text or a
// left-to-right view in Arabic, an empty picture. A widget whose text is the same in every language
// says so with the property "languageNeutral".
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTextStream>
#include <cstdio>
#include <memory>

#include "app/shell/frame/window_policy.h"
#include "app/shell/l10n/app_localizations.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "tests/gallery/screen_gallery.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

struct Language {
    AppLanguage language;
    const char* code;
    const char* name;
};
constexpr Language kLanguages[] = {{AppLanguage::en, "en", "English"}, {AppLanguage::ar, "ar", "Arabic"}};

bool underFrame(const QWidget* w) {
    try {
        AppLocalizations::of(w);
        return true;
    } catch (const StateError&) {
        return false;
    }
}

// Latin words that stay as they are in every language: our brand, technical names, the names of other
// services (the App Store among them) and of their buttons, user names ("@name") and e-mail addresses,
// and the units GB and ms.
QString withoutBrand(QString text) {
    static const QRegularExpression address(QStringLiteral("[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+"));
    static const QRegularExpression handle(QStringLiteral("@[A-Za-z0-9_]+"));
    static const QRegularExpression units(QStringLiteral("\\b(GB|ms)\\b"));
    text.remove(address);
    text.remove(handle);
    text.remove(units);
    for (const char* name : {"Zelvo 5G", "Zelvo News", "Zelvo", "DNS", "VPN Helper", "VPN", "SHA-256", "Telegram Stars", "Telegram", "Connect", "App Store", "Apple ID", "Apple", "Google"})
        text.remove(QString::fromUtf8(name));
    return text;
}

QStringList defectsOf(QWidget* top, const QImage& image, AppLanguage language) {
    QStringList defects;
    if (image.isNull() || image.width() < 10) defects << "nothing was rendered";
    const QRegularExpression latin("[A-Za-z]");
    auto check = [&](QWidget* w, const QString& text) {
        if (!w->isVisibleTo(top) || text.isEmpty()) return;
        // Texts that are the same in every language (a language code, the words of a phrase, a path).
        if (w->property("languageNeutral").toBool()) return;
        const QString name = w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
        if (language == AppLanguage::ar) {
            if (withoutBrand(text).contains(latin)) defects << name + ": not translated: \"" + text + "\"";
            if (underFrame(w) && !w->isRightToLeft()) defects << name + ": left to right in Arabic";
        }
    };
    for (QLabel* label : top->findChildren<QLabel*>()) {
        check(label, label->text());
        if (!label->isVisibleTo(top) || label->text().isEmpty()) continue;
        const bool cut = label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                           : label->sizeHint().width() > label->width();
        if (cut) defects << label->objectName() + ": text cut off: \"" + label->text() + "\"";
    }
    for (QAbstractButton* button : top->findChildren<QAbstractButton*>()) {
        check(button, button->text());
        if (button->isVisibleTo(top) && button->sizeHint().width() > button->width())
            defects << button->objectName() + ": button text cut off: \"" + button->text() + "\"";
    }
    return defects;
}

// The screens of share `part` of `parts` (1-based); every screen when `parts` is 1.
std::vector<const GalleryScreen*> screensOf(int part, int parts) {
    std::vector<const GalleryScreen*> chosen;
    const std::vector<GalleryScreen>& all = galleryScreens();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (static_cast<int>(i % static_cast<std::size_t>(parts)) == part - 1) chosen.push_back(&all[i]);
    return chosen;
}

int run(const QString& outDir, int part, int parts) {
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(outDir));
        return 1;
    }
    // Without a font that has Arabic letters the Arabic pictures show empty boxes.
    if (QFontDatabase::families(QFontDatabase::Arabic).isEmpty()) {
        std::fprintf(stderr, "no font with Arabic letters (scripts/setup-deps installs fonts-dejavu-core)\n");
        return 1;
    }
    int failures = 0;
    int pictures = 0;
    QString index;
    QTextStream md(&index);
    md << "# Screens\n\nEvery screen of the app in each of its states, rendered offscreen by "
          "`bash scripts/screenshots` (generated; do not edit).\n\n"
       << "| Screen | State | English | Arabic |\n|---|---|---|---|\n";
    const std::vector<const GalleryScreen*> screens = screensOf(part, parts);
    for (const GalleryScreen* shown : screens) {
        const GalleryScreen& screen = *shown;
        for (const std::string& state : screen.states) {
            const QString base = QString::fromStdString(screen.name + "-" + state);
            md << "| " << QString::fromStdString(screen.name) << " | " << QString::fromStdString(state);
            for (const Language& language : kLanguages) {
                const QString file = base + "." + language.code + ".png";
                QImage image;
                QStringList defects;
                {
                    GalleryEnvironment environment(language.language);
                    std::unique_ptr<QWidget> top(screen.build(state, environment));
                    top->resize(static_cast<int>(kMainWindowSize.width), static_cast<int>(kMainWindowSize.height));
                    top->show();
                    testing::drainEvents();
                    image = top->grab().toImage();
                    defects = defectsOf(top.get(), image, language.language);
                    top.reset();
                }
                if (!image.save(QDir(outDir).filePath(file), "PNG")) defects << "cannot write " + file;
                ++pictures;
                for (const QString& defect : defects) std::fprintf(stderr, "%s: %s\n", qPrintable(file), qPrintable(defect));
                failures += static_cast<int>(defects.size());
                md << " | ![" << base << " in " << language.name << "](" << file << ")";
            }
            md << " |\n";
        }
    }
    md.flush();
    QFile readme(QDir(outDir).filePath("README.md"));
    if (!readme.open(QIODevice::WriteOnly | QIODevice::Truncate) || readme.write(index.toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(readme.fileName()));
        return 1;
    }
    std::printf("%s: %d screens rendered (%d pictures)%s\n", qPrintable(outDir), static_cast<int>(screens.size()), pictures,
                failures ? ", with defects (above)" : "");
    return failures ? 1 : 0;
}

}  // namespace
}  // namespace zelvo

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    zelvo::Log::setConsoleEnabled(false);
    QString outDir = "docs/screens";
    int part = 1;
    int parts = 1;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size()) {
            outDir = args[++i];
        } else if (args[i] == "--part" && i + 1 < args.size()) {
            const QStringList share = args[++i].split('/');
            bool partRead = false;
            bool partsRead = false;
            if (share.size() == 2) {
                part = share[0].toInt(&partRead);
                parts = share[1].toInt(&partsRead);
            }
            if (!partRead || !partsRead || parts < 1 || part < 1 || part > parts) {
                std::fprintf(stderr, "--part takes K/N with 1 <= K <= N, not %s\n", qPrintable(args[i]));
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: %s [--out DIR] [--part K/N]\n", argv[0]);
            return 2;
        }
    }
    return zelvo::run(outDir, part, parts);
}
