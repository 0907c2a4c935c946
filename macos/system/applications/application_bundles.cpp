/*
 * Answers questions about applications from folders on disk: what a bundle declares, where an
 * identifier lives and which picture stands for it. The reader turns a folder's Info.plist into an
 * ApplicationBundle, and the workspace goes through its BundleReader both to match identifiers and
 * to find an icon's file name. The workspace keeps no results between calls, so each search walks
 * its folders again.
 */
#include "macos/system/applications/application_bundles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>

#include "macos/system/applications/property_list.h"

namespace zelvo::system {
namespace {

const std::string* textOf(const EncodableMap& map, const char* key) {
    const EncodableValue* v = map.find(key);
    return v ? v->asString() : nullptr;
}

// A tile in a colour of the name's hash with the name's first letter.
QImage drawnIcon(const QString& name) {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The remainder keeps the hue within 0 to 359, the range fromHsv accepts: a hash of 725 gives
    // hue 5. Saturation and value are fixed, so tiles differ only in hue and letter.
    const QColor colour = QColor::fromHsv(int(qHash(name) % 360), 150, 200);
    QPainterPath tile;
    // The tile leaves a margin of 16 pixels on each side: 16 + 224 + 16 = 256.
    tile.addRoundedRect(QRectF(16, 16, 224, 224), 52, 52);
    painter.fillPath(tile, colour);
    const QString letter = name.trimmed().isEmpty() ? QStringLiteral("?") : name.trimmed().left(1).toUpper();
    QFont font = painter.font();
    font.setPixelSize(140);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(16, 16, 224, 224), Qt::AlignCenter, letter);
    return image;
}

}  // namespace

std::optional<ApplicationBundle> InfoPlistBundleReader::open(const std::string& path) const {
    const QString root = QString::fromStdString(path);
    if (!QFileInfo(root).isDir()) return std::nullopt;
    ApplicationBundle bundle;
    QFile file(root + "/Contents/Info.plist");
    if (!file.open(QIODevice::ReadOnly)) return bundle;
    const auto value = parseXmlPropertyList(file.readAll());
    if (!value || !value->asMap()) return bundle;
    bundle.infoDictionary = *value->asMap();
    // An identifier that is not text leaves the field empty, while the dictionary keeps whatever
    // was stored under the key.
    if (const std::string* id = textOf(bundle.infoDictionary, "CFBundleIdentifier")) bundle.bundleIdentifier = *id;
    return bundle;
}

FolderWorkspace::FolderWorkspace(std::vector<std::string> roots, std::shared_ptr<const BundleReader> bundles)
    : roots_(std::move(roots)), bundles_(std::move(bundles)) {}

std::optional<std::string> FolderWorkspace::urlForApplication(const std::string& bundleIdentifier) const {
    for (const std::string& root : roots_) {
        // The walk also descends into the bundles themselves, so an application nested inside
        // another one can be found. Links to folders are not followed.
        QDirIterator it(QString::fromStdString(root), QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (!path.endsWith(QLatin1String(".app"), Qt::CaseInsensitive)) continue;
            const auto bundle = bundles_->open(path.toStdString());
            // A bundle without identifier is an empty optional, which never equals a string, not
            // even an empty one. The first match ends the search, so earlier roots win over later
            // ones.
            if (bundle && bundle->bundleIdentifier == bundleIdentifier) return path.toStdString();
        }
    }
    return std::nullopt;
}

QImage FolderWorkspace::iconForFile(const std::string& path) const {
    const QFileInfo info(QString::fromStdString(path));
    // Only the last suffix is dropped: "Tool 1.2.app" gives "Tool 1.2".
    QString name = info.completeBaseName();
    if (const auto bundle = bundles_->open(path)) {
        if (const std::string* file = textOf(bundle->infoDictionary, "CFBundleIconFile")) {
            QString icon = QString::fromStdString(*file);
            // The key names a file of Contents/Resources; a bare name means its PNG here.
            if (!icon.contains('/')) {
                // "AppIcon" becomes "AppIcon.png", while "AppIcon.icns" is tried as it stands.
                if (QFileInfo(icon).suffix().isEmpty()) icon += ".png";
                QImage image(info.absoluteFilePath() + "/Contents/Resources/" + icon);
                // A missing or undecodable image is null and falls through to the drawn tile.
                if (!image.isNull()) return image;
            }
        }
        if (const std::string* shown = textOf(bundle->infoDictionary, "CFBundleName")) name = QString::fromStdString(*shown);
    }
    return drawnIcon(name);
}

std::vector<std::string> standardApplicationRoots(const std::string& home) {
    return {"/Applications", "/System/Applications", "/System/Library/CoreServices/Applications",
            QDir(QString::fromStdString(home)).filePath("Applications").toStdString()};
}

}  // namespace zelvo::system
