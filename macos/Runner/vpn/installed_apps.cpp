/*
 * Collects the installed applications as channel entries and turns their icons into text. list()
 * feeds bundle paths from up to three sources through appendApp, which filters them, drops repeats
 * with a set that lives for one call, and builds the entries; sortEntries then orders the result.
 * Icons pass from iconBase64 through renderIcon to drawIcon, crossing to the main thread when the
 * caller is elsewhere. A request for a single icon starts at locateBundle, whose path then goes to
 * iconBase64. What a call gathers stays in its locals and in the containers passed to it.
 */
#include "macos/Runner/vpn/installed_apps.h"

#include <algorithm>
#include <mutex>

#include <QBuffer>
#include <QCollator>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSemaphore>
#include <QStringDecoder>
#include <QThread>

#include "contracts/vpn_channel_contract.h"
#include "engine/async/main_thread.h"
#include "engine/core/errors.h"

namespace zelvo {

namespace entry = contracts::vpn_channel::installed_app;

namespace {

// A missing key and a value that is not text both give null, so entryName moves on to its next
// candidate in either case.
const std::string* textOf(const EncodableMap& map, const char* key) {
    const EncodableValue* v = map.find(key);
    return v ? v->asString() : nullptr;
}

// The entry's name: the display name, else the bundle name (both trimmed; a present display name is
// final even when blank), else the file name with every ".app" taken out; an empty one is the id.
std::string entryName(const EncodableMap& info, const QString& path, const std::string& id) {
    std::string name;
    if (const std::string* shown = textOf(info, "CFBundleDisplayName")) {
        name = QString::fromStdString(*shown).trimmed().toStdString();
    } else if (const std::string* bundleName = textOf(info, "CFBundleName")) {
        name = QString::fromStdString(*bundleName).trimmed().toStdString();
    } else {
        // The removal is case-sensitive while appendApp accepts the suffix in any case: "Foo.app"
        // becomes "Foo", but "Foo.APP" keeps its ending.
        name = QFileInfo(path).fileName().remove(QStringLiteral(".app"), Qt::CaseSensitive).toStdString();
    }
    // A display name of two blanks trims to nothing and ends here as the identifier, without a
    // look at CFBundleName.
    return name.empty() ? id : name;
}

// Without an application object the answer is false, which sends iconBase64 down its posting path,
// where the missing main thread is handled.
bool onMainThread() {
    auto* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The icon drawn into a 48 x 48 RGBA bitmap (transparent where the icon leaves it), as base64 PNG.
std::optional<std::string> drawIcon(const QImage& icon) {
    if (icon.isNull()) return std::nullopt;
    QImage bitmap(InstalledApps::kIconSize, InstalledApps::kIconSize, QImage::Format_ARGB32);
    if (bitmap.isNull()) return std::nullopt;
    bitmap.setDevicePixelRatio(1);
    // A new QImage holds uninitialised memory, so the pixels must be cleared before the icon is
    // blended over them.
    bitmap.fill(Qt::transparent);
    {
        // The block ends the painter before the bitmap is saved; a painter still active on the
        // image could leave drawing unfinished.
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(1.0);
        painter.drawImage(QRectF(0, 0, InstalledApps::kIconSize, InstalledApps::kIconSize), icon);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap.save(&buffer, "PNG")) return std::nullopt;
    return png.toBase64().toStdString();
}

}  // namespace

// `sources` must not be null, because the methods dereference it directly; its `workspace` may be
// null, which leaves out the running applications and the icons.
InstalledApps::InstalledApps(std::shared_ptr<const system::InstalledApplicationSources> sources, system::SystemLog logger,
                             std::chrono::milliseconds iconWait)
    : sources_(std::move(sources)), logger_(std::move(logger)), iconWait_(iconWait) {}

EncodableList InstalledApps::list(bool includeIcon) const {
    std::set<std::string> seen;
    EncodableList apps;
    // Folders in the root's order; within a folder by name, so that the first copy found is stable.
    std::function<void(const QString&)> walk = [&](const QString& folder) {
        const QFileInfoList items =
            QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
        for (const QFileInfo& item : items) {
            // The suffix is tested before the folder test, which is what keeps the walk out of
            // bundles: they are folders too.
            if (item.suffix().toLower() == QLatin1String("app")) {
                appendApp(item.absoluteFilePath().toStdString(), includeIcon, seen, apps);
            } else if (item.isDir() && !item.isSymLink()) {
                // Linked folders are not followed, so a link pointing back up the tree cannot make
                // the recursion endless.
                walk(item.absoluteFilePath());
            }
        }
    };
    for (const std::string& root : sources_->roots) {
        const QString folder = QString::fromStdString(root);
        if (!QFileInfo::exists(folder)) continue;
        walk(folder);
    }
    // What counts is accepted entries, not found files: if the roots hold nothing but this
    // program's own bundle, the list is still empty and the search tool is asked.
    if (apps.empty())
        for (const std::string& path : spotlightApplicationURLs()) appendApp(path, includeIcon, seen, apps);
    if (apps.empty() && sources_->workspace)
        for (const auto& running : sources_->workspace->runningApplications())
            if (running.bundlePath) appendApp(*running.bundlePath, includeIcon, seen, apps);
    sortEntries(apps);
    return apps;
}

void InstalledApps::appendApp(const std::string& path, bool includeIcon, std::set<std::string>& seen,
                              EncodableList& apps) const {
    const QString qpath = QString::fromStdString(path);
    // The walk has tested this already, but paths from the search tool and from running
    // applications arrive untested.
    if (QFileInfo(qpath).suffix().toLower() != QLatin1String("app")) return;
    const auto bundle = sources_->bundles->open(path);
    if (!bundle || !bundle->bundleIdentifier || bundle->bundleIdentifier->empty()) return;
    const std::string& id = *bundle->bundleIdentifier;
    // The sources are visited in order, so a second copy of an identifier, for example in a later
    // root, is dropped here and the earlier path stays.
    if (seen.count(id)) return;
    if (id == sources_->ownBundleIdentifier || id == kPacketTunnelBundleIdentifier) return;
    seen.insert(id);
    // Makes the path absolute and tidies it without resolving links: "/Applications//A/../B.app"
    // becomes "/Applications/B.app". The prefix test for system applications below relies on this
    // form.
    const std::string location = QDir::cleanPath(QFileInfo(qpath).absoluteFilePath()).toStdString();
    EncodableMap app;
    app.set(EncodableValue(entry::kId), EncodableValue(id));
    app.set(EncodableValue(entry::kName), EncodableValue(entryName(bundle->infoDictionary, qpath, id)));
    app.set(EncodableValue(entry::kDetail), EncodableValue(id));
    app.set(EncodableValue(entry::kPath), EncodableValue(location));
    // A search backwards from position 0 can match at the start alone:
    // "/System/Applications/X.app" is a system application, "/Applications/System/X.app" is not.
    app.set(EncodableValue(entry::kSystemApp), EncodableValue(location.rfind("/System/", 0) == 0));
    // When no icon could be drawn the key is left out; the entry itself stays.
    if (includeIcon)
        if (auto icon = iconBase64(location)) app.set(EncodableValue(entry::kIconBase64), EncodableValue(std::move(*icon)));
    apps.push_back(EncodableValue(std::move(app)));
}

std::vector<std::string> InstalledApps::spotlightApplicationURLs() const {
    QProcess process;
    // The tool's complaints go nowhere, so they can never fill a pipe and stall it.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    // The query is passed as one argument with no shell between, so its inner quotes reach the
    // tool unchanged.
    process.start(QString::fromStdString(sources_->searchTool), {QString::fromLatin1(kSpotlightQuery)});
    if (!process.waitForStarted()) {
        logger_.error("mdfind app enumeration failed to start: " + process.errorString().toStdString());
        return {};
    }
    // A tool that hangs is stopped, so that the listing still answers.
    if (!process.waitForFinished(int(sources_->searchTimeout.count()))) {
        process.kill();
        // Waits for the killed process to end, so that the QProcess is not destroyed while its
        // child still runs.
        process.waitForFinished();
        logger_.error("mdfind app enumeration timed out after " + std::to_string(sources_->searchTimeout.count()) +
                      " ms and was stopped");
        return {};
    }
    // A crash has no meaningful exit code, so it is mapped to -1 and takes the failure branch.
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (status != 0) {
        logger_.error("mdfind app enumeration failed with status " + std::to_string(status));
        return {};
    }
    const QByteArray output = process.readAllStandardOutput();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString does the decoding, so hasError() has something to report only
    // after this line. One malformed sequence discards the whole output.
    const QString text = decoder(output);
    if (decoder.hasError()) return {};
    std::vector<std::string> paths;
    for (const QString& line : text.split(QChar('\n'), Qt::SkipEmptyParts)) paths.push_back(line.toStdString());
    return paths;
}

std::optional<std::string> InstalledApps::locateBundle(const std::optional<std::string>& path,
                                                       const std::optional<std::string>& bundleId) const {
    const QString p = path ? QString::fromStdString(*path).trimmed() : QString();
    // A path that fails any of these tests is no error; the request falls through to the
    // identifier. "Foo.APP" or "Foo.app/" does so because of its ending.
    if (!p.isEmpty() && p.endsWith(QLatin1String(".app"), Qt::CaseSensitive) && QFileInfo::exists(p))
        return p.toStdString();
    const QString id = bundleId ? QString::fromStdString(*bundleId).trimmed() : QString();
    if (!id.isEmpty() && sources_->workspace) return sources_->workspace->urlForApplication(id.toStdString());
    return std::nullopt;
}

std::optional<std::string> InstalledApps::renderIcon(const std::string& path) const {
    if (!sources_->workspace) return std::nullopt;
    return drawIcon(sources_->workspace->iconForFile(path));
}

std::optional<std::string> InstalledApps::iconBase64(const std::string& path) const {
    // Must come first: waiting here for a posted job would block the very thread that has to run
    // it.
    if (onMainThread()) return renderIcon(path);
    // Shared by the waiting thread and the posted job, so it lives until the later of the two lets
    // go. The mutex guards `icon` and `abandoned`.
    struct Holder {
        std::mutex mutex;
        std::optional<std::string> icon;
        bool abandoned = false;
        QSemaphore done;
    };
    auto holder = std::make_shared<Holder>();
    try {
        // The job carries its own copy of this object, because it may run after the caller has
        // timed out and gone.
        detail::postToMainThread([holder, self = *this, path] {
            // Drawn before the lock is taken, so a slow drawing cannot hold up a waiter whose time
            // has run out.
            auto icon = self.renderIcon(path);
            std::lock_guard lock(holder->mutex);
            if (holder->abandoned) return;  // the waiting side gave up: the late icon is dropped
            holder->icon = std::move(icon);
            holder->done.release();
        });
    } catch (const StateError&) {
        return std::nullopt;  // no main thread to draw on
    }
    const bool drawn = holder->done.tryAcquire(1, int(iconWait_.count()));
    std::lock_guard lock(holder->mutex);
    // The job may finish between the timeout and the lock; the answer is still none, as the
    // semaphore decides. Otherwise the flag set here makes the job drop its icon.
    if (!drawn) {
        holder->abandoned = true;
        return std::nullopt;
    }
    return holder->icon;
}

void InstalledApps::sortEntries(EncodableList& apps) {
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // An entry without the flag counts as a user application, and one without a name compares as
    // empty text.
    auto systemOf = [](const EncodableValue& v) {
        const EncodableValue* flag = v.asMap() ? v.asMap()->find(entry::kSystemApp) : nullptr;
        return flag && flag->asBool().value_or(false);
    };
    auto nameOf = [](const EncodableValue& v) {
        const EncodableValue* name = v.asMap() ? v.asMap()->find(entry::kName) : nullptr;
        return name && name->asString() ? QString::fromStdString(*name->asString()) : QString();
    };
    std::stable_sort(apps.begin(), apps.end(), [&](const EncodableValue& a, const EncodableValue& b) {
        const bool sa = systemOf(a), sb = systemOf(b);
        // When the flags differ, `a` goes first exactly if it is the user application: sa false
        // and sb true gives true.
        if (sa != sb) return !sa;
        return collator.compare(nameOf(a), nameOf(b)) < 0;
    });
}

}  // namespace zelvo
