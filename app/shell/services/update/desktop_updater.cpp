/*
 * Turns a manifest address into a started installer. run() screens the address and turns what
 * install() throws into a result, while install() does the work in order: manifest text, choice of
 * artifact, verified download, launch. The update sources are asked about the manifest's address
 * and again about the installer's, since the second comes out of the first. The options are fixed
 * at construction, and both coroutines read them without changing them.
 */
#include "app/shell/services/update/desktop_updater.h"

#include <QStringDecoder>

#include "app/shell/services/update/update_errors.h"
#include "app/shell/services/update/update_http.h"
#include "app/shell/services/update/update_manifest.h"
#include "engine/async/outcome.h"
#include "engine/async/shared_future.h"
#include "engine/core/app_context.h"
#include "engine/core/logger.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr const char* kTag = "DesktopUpdater";

DesktopSelfUpdateResult resultOf(DesktopSelfUpdateOutcome outcome, std::string message = {}) {
    return {outcome, std::move(message)};
}

// An empty callback is allowed, and an exception from the listener is dropped here, so progress
// reporting cannot end an update.
void report(const DesktopSelfUpdateProgressCallback& onProgress, DesktopSelfUpdateProgress progress) {
    if (!onProgress) return;
    try {
        onProgress(progress);
    } catch (...) {
    }
}

// The last segment of the address's path, or empty.
std::string lastPathSegment(const std::string& url) {
    // QUrl::path() leaves out query and fragment, so an address ending in "/a/app.dmg?x=1" yields
    // "app.dmg".
    const QString path = QUrl(QString::fromStdString(url)).path();
    const auto slash = path.lastIndexOf('/');
    // Without a slash lastIndexOf() gives -1 and mid(0) returns the whole path. A path that ends
    // in a slash gives an empty name, which install() replaces.
    return path.mid(slash + 1).toStdString();
}

}  // namespace

std::string toString(DesktopSelfUpdateProgressPhase phase) {
    switch (phase) {
        case DesktopSelfUpdateProgressPhase::fetchingManifest: return "DesktopSelfUpdateProgressPhase.fetchingManifest";
        case DesktopSelfUpdateProgressPhase::downloadingArtifact: return "DesktopSelfUpdateProgressPhase.downloadingArtifact";
        case DesktopSelfUpdateProgressPhase::verifyingArtifact: return "DesktopSelfUpdateProgressPhase.verifyingArtifact";
        case DesktopSelfUpdateProgressPhase::readyToInstall: return "DesktopSelfUpdateProgressPhase.readyToInstall";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "DesktopSelfUpdateProgressPhase.unknown";
}

std::string toString(DesktopSelfUpdateOutcome outcome) {
    switch (outcome) {
        case DesktopSelfUpdateOutcome::started: return "DesktopSelfUpdateOutcome.started";
        case DesktopSelfUpdateOutcome::fallbackToExternal: return "DesktopSelfUpdateOutcome.fallbackToExternal";
        case DesktopSelfUpdateOutcome::unavailable: return "DesktopSelfUpdateOutcome.unavailable";
        case DesktopSelfUpdateOutcome::failed: return "DesktopSelfUpdateOutcome.failed";
    }
    return "DesktopSelfUpdateOutcome.unknown";
}

DesktopUpdater::DesktopUpdater(Options options) : options_(std::move(options)) {
    // Fills in a missing launcher, so install() can call it without a null check.
    if (!options_.launcher) options_.launcher = std::make_shared<DetachedProcessLauncher>();
}

DesktopUpdater DesktopUpdater::standard(const AppContext& context) {
    // Fields not set below keep their defaults from Options; the launcher stays null until the
    // constructor fills it in.
    Options options;
    // A context whose settings were not loaded with the app's definitions has the defaults.
    options.sources = context.settings.isDefined("update_hosts")
                          ? UpdateSources::from(context.settings)
                          : UpdateSources::from(RuntimeSettings(UpdateSources::settingDefinitions()));
    options.distributionChannel = context.build.distributionChannel;
    return DesktopUpdater(std::move(options));
}

// The reply's handlers only complete `finished`; status and errors are examined after the wait, so
// the failures are told apart in one place.
QCoro::Task<std::string> DesktopUpdater::fetchManifestText(std::string url) const {
    const QUrl address(QString::fromStdString(trimmed(url)), QUrl::StrictMode);
    if (!options_.sources.allows(address)) throw ArgumentError("Update manifests must come from an update host over HTTPS.");
    auto get = std::make_shared<UpdateHttpGet>(address, options_.sources, 0, options_.transferTimeout);
    Completer<void> finished;
    // This handler and the next share one completion, and either may come first; isDone() keeps
    // the later one from completing it a second time.
    QObject::connect(&get->reply(), &QNetworkReply::finished, &get->reply(), [finished]() mutable {
        if (!finished.isDone()) finished.setValue();
    });
    // An error answer is done once its status is known: its body is never read.
    QObject::connect(&get->reply(), &QNetworkReply::metaDataChanged, &get->reply(),
                     [finished, reply = &get->reply()]() mutable {
                         const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
                         // Only a status of 400 or more ends the wait early. After a 200 the body
                         // is still to come, so the wait goes on until the reply has finished.
                         if (status.isValid() && status.toInt() >= 400 && !finished.isDone()) finished.setValue();
                     });
    // Stops a body that grows past the limit instead of holding it.
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(&get->reply(), &QNetworkReply::downloadProgress, &get->reply(),
                     [reply = &get->reply(), tooLarge](qint64 received, qint64) {
                         // A body of exactly 1048576 bytes is still accepted; one byte more aborts
                         // the request.
                         if (received <= kMaxManifestBytes) return;
                         *tooLarge = true;
                         // abort() also emits finished, which ends the wait. The flag is set
                         // before it, so the checks after the wait can tell this abort from a
                         // network failure.
                         reply->abort();
                     });
    auto waiting = finished.future().wait();
    co_await std::move(waiting);
    const std::string where = updateHostOf(address);
    const int status = get->status();
    // The order of these checks picks the message: a refused redirect is named first, before its
    // status or network error could be reported as an ordinary failure.
    if (get->redirectRefused()) throw HttpError("Update manifest redirected away from the update hosts.", where);
    if (status == 0) throw HttpError(get->errorText(), where);
    if (status < 200 || status > 299) throw HttpError("Update manifest request failed.", where);
    // An error in spite of a 2xx status means the body broke off, so what did arrive is not used
    // as a manifest.
    if (get->reply().error() != QNetworkReply::NoError) {
        if (*tooLarge)
            throw HttpError("Update manifest is too large.", where);
        throw HttpError(get->errorText(), where);
    }
    const QByteArray body = get->reply().readAll();
    get.reset();
    // Stateless makes a sequence cut off at the end of the body count as an error, rather than
    // being kept for a further call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding takes place when the result becomes a QString, so hasError() has an answer only
    // after this line.
    const QString text = decoder(body);
    if (decoder.hasError()) throw FormatError("Update manifest is not valid UTF-8.");
    co_return text.toStdString();
}

QCoro::Task<DesktopSelfUpdateResult> DesktopUpdater::run(std::string manifestUrl,
                                                         DesktopSelfUpdateProgressCallback onProgress) const {
    // A store build stops before the address is looked at, and its listener hears nothing.
    if (options_.distributionChannel == "app_store") co_return resultOf(DesktopSelfUpdateOutcome::unavailable);
    const std::string address = trimmed(manifestUrl);
    if (!isAcceptedUpdateManifestUrl(address)) co_return resultOf(DesktopSelfUpdateOutcome::fallbackToExternal);
    if (!options_.sources.allows(address)) {
        Log::warning(kTag, "⚠️ Refused an update manifest that is not on an update host");
        co_return resultOf(DesktopSelfUpdateOutcome::fallbackToExternal);
    }
    // settle() holds an exception from install() as a stored error, so the result can be chosen by
    // its type below.
    auto installing = settle(install(address, std::move(onProgress)));
    auto outcome = co_await std::move(installing);
    if (outcome.ok()) co_return std::move(outcome).value();
    const std::exception_ptr& failure = outcome.error();
    // Only a size or digest mismatch passes its message on to the caller; the failures below are
    // logged and return an empty message.
    if (const auto* verification = errorAs<UpdateVerificationError>(failure))
        co_return resultOf(DesktopSelfUpdateOutcome::failed, verification->message());
    // A manifest that cannot be read, or an installer kind without a plan, leads to the download
    // page. Errors of other types, such as an HttpError, end as `failed`.
    if (errorAs<FormatError>(failure) || errorAs<UnsupportedError>(failure)) {
        Log::failure(kTag, "⚠️ Self-update not possible, opening the download page:", failure);
        co_return resultOf(DesktopSelfUpdateOutcome::fallbackToExternal);
    }
    Log::failure(kTag, "⚠️ Self-update failed:", failure);
    co_return resultOf(DesktopSelfUpdateOutcome::failed);
}

QCoro::Task<DesktopSelfUpdateResult> DesktopUpdater::install(std::string manifestUrl,
                                                             DesktopSelfUpdateProgressCallback onProgress) const {
    report(onProgress, {DesktopSelfUpdateProgressPhase::fetchingManifest, 0, std::nullopt, ""});
    auto fetching = fetchManifestText(manifestUrl);
    const std::string text = co_await std::move(fetching);
    // `artifact` below is still read after the download's wait; `manifest`, which hands it out,
    // lives in the coroutine until the end.
    const DesktopUpdateManifest manifest = parseDesktopUpdateManifest(text);

    const DesktopUpdateArtifact* artifact = manifest.artifactFor(options_.platform);
    // An entry for the platform itself wins, and "current" is asked for only when there is none.
    if (!artifact) artifact = manifest.artifactFor("current");
    if (!artifact) co_return resultOf(DesktopSelfUpdateOutcome::fallbackToExternal);
    const std::string artifactUrl = trimmed(artifact->url);
    const QUrl parsed(QString::fromStdString(artifactUrl), QUrl::StrictMode);
    // These cases return a result here, before a folder or a request is made; download() would
    // throw for them.
    if (!parsed.isValid() || parsed.scheme().toLower() != "https" || !isSha256Digest(artifact->sha256))
        co_return resultOf(DesktopSelfUpdateOutcome::fallbackToExternal);
    if (!options_.sources.allows(parsed)) {
        Log::warning(kTag, "⚠️ Refused an update installer that is not on an update host");
        co_return resultOf(DesktopSelfUpdateOutcome::fallbackToExternal);
    }

    std::string fileName = artifact->fileName;
    // The name comes from the manifest, else from the address, else it is the fixed one. A
    // manifest name of spaces only is not empty here, so it goes straight to the fixed name.
    if (fileName.empty()) fileName = lastPathSegment(artifactUrl);
    if (trimmed(fileName).empty()) fileName = "zelvo-update";

    const UpdateArtifactDownloader downloader(options_.sources, options_.maxArtifactBytes, options_.downloadFolder,
                                              options_.transferTimeout);
    auto downloading = downloader.download(artifact->sha256, artifact->sizeBytes, fileName, onProgress, artifactUrl);
    const std::string path = co_await std::move(downloading);

    // The plan needs the path of the finished file, and with an empty format also its ending, so
    // it follows the download. An unsupported kind throws here, before anything is launched.
    InstallerLaunchPlan plan = installerLaunchPlan(options_.platform, path, artifact->format);
    // download() has already reported this phase with its byte count, so a listener sees it twice,
    // the second time with 0 bytes and no total.
    report(onProgress, {DesktopSelfUpdateProgressPhase::readyToInstall, 0, std::nullopt, fileName});
    auto launching = options_.launcher->launch(std::move(plan));
    co_await std::move(launching);
    // `started` says that the launcher returned without an error, not that the installation is
    // complete.
    co_return resultOf(DesktopSelfUpdateOutcome::started);
}

}  // namespace zelvo
