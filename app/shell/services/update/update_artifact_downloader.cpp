/*
 * Streams an installer to disk and returns its path once size and digest agree. download() sets up
 * a Transfer shared with three handlers of the reply: they check the headers once, move the body
 * into file and digest, and complete `done` on success or at the first failure. Exceptions inside
 * the handlers are stored there instead of passing through Qt's signal delivery. The coroutine
 * waits for `done`, lets the request go, then does the last checks and the rename.
 */
#include "app/shell/services/update/update_artifact_downloader.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/shell/services/update/update_errors.h"
#include "app/shell/services/update/update_http.h"
#include "app/shell/services/update/update_manifest.h"
#include "engine/async/shared_future.h"
#include "engine/core/text.h"

namespace zelvo {
namespace {

constexpr const char* kTooLarge = "Update artifact is too large.";
constexpr const char* kSizeMismatch = "Update file size does not match the manifest.";

// One download's progress through the body; lives as long as the reply's handlers.
struct Transfer {
    // Holds what updateHostOf() gives, not the full address; error messages use it.
    std::string url;
    std::string safeName;
    std::optional<std::int64_t> sizeBytes;
    std::int64_t maxBytes = 0;
    std::int64_t chunkBytes = 0;
    DesktopSelfUpdateProgressCallback onProgress;

    QFile file;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    bool headersChecked = false;
    // The manifest's size, else the declared length, else empty; listeners receive it as the
    // total.
    std::optional<std::int64_t> expectedTotal;
    std::int64_t received = 0;
    // Once set, the handlers read no more of the body.
    std::exception_ptr failure;
    Completer<void> done;

    void report(DesktopSelfUpdateProgressPhase phase) {
        if (!onProgress) return;
        try {
            onProgress({phase, received, expectedTotal, safeName});
        } catch (...) {
            // A progress listener never stops the download.
        }
    }

    // Status, declared length and the manifest's size, once, before the first byte is kept.
    void checkHeaders(const UpdateHttpGet& get) {
        // Both readyRead and finished call this, because an empty body brings no readyRead. If a
        // check below throws, the stored failure keeps the handlers from going on to drain().
        if (headersChecked) return;
        headersChecked = true;
        const int status = get.status();
        if (status == 0) throw HttpError(get.errorText(), url);
        if (status < 200 || status > 299) throw HttpError("Update artifact request failed.", url);
        std::optional<std::int64_t> contentLength;
        const QVariant declared = get.reply().header(QNetworkRequest::ContentLengthHeader);
        // A declared length of 0 is treated like a missing one.
        if (declared.isValid() && declared.toLongLong() >= 1) contentLength = declared.toLongLong();
        // Either size alone can exceed the limit. With the default, 1073741824 bytes pass and
        // 1073741825 are refused.
        if ((sizeBytes && *sizeBytes > maxBytes) || (contentLength && *contentLength > maxBytes))
            throw HttpError(kTooLarge, url);
        // A manifest size of 100 against a declared 120 fails here, before any of the body is
        // written.
        if (sizeBytes && contentLength && *sizeBytes != *contentLength) throw UpdateVerificationError(kSizeMismatch);
        expectedTotal = sizeBytes ? sizeBytes : contentLength;
        report(DesktopSelfUpdateProgressPhase::downloadingArtifact);
        // Opened after the checks, so a refused answer creates no file.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw StateError("Cannot write the update file: " + file.errorString().toStdString());
    }

    // Moves what the reply holds into the file and the digest, one chunk at a time.
    void drain(QNetworkReply& reply) {
        while (reply.bytesAvailable() > 0) {
            const QByteArray chunk = reply.read(chunkBytes);
            if (chunk.isEmpty()) break;
            received += chunk.size();
            // The limit is checked again on real bytes, since the length may not have been
            // declared. The chunk that crosses it is neither hashed nor written.
            if (received > maxBytes) throw HttpError(kTooLarge, url);
            hash.addData(chunk);
            if (file.write(chunk) != chunk.size())
                throw StateError("Cannot write the update file: " + file.errorString().toStdString());
            report(DesktopSelfUpdateProgressPhase::downloadingArtifact);
        }
    }

    // The first error is kept, as later ones may only be its consequences.
    void fail(std::exception_ptr error) {
        if (!failure) failure = std::move(error);
    }
    // Several handlers may call this; the first call completes `done` and the rest do nothing.
    void finish() {
        if (done.isDone()) return;
        if (failure) done.setError(failure);
        else done.setValue();
    }
};

}  // namespace

UpdateArtifactDownloader::UpdateArtifactDownloader(UpdateSources sources, std::int64_t maxBytes,
                                                   std::string parentFolder, std::chrono::milliseconds transferTimeout)
    : sources_(std::move(sources)),
      maxBytes_(maxBytes),
      transferTimeout_(transferTimeout),
      parentFolder_(std::move(parentFolder)) {}

QCoro::Task<std::string> UpdateArtifactDownloader::download(std::string sha256, std::optional<std::int64_t> sizeBytes,
                                                            std::string fileName,
                                                            DesktopSelfUpdateProgressCallback onProgress,
                                                            std::string url) const {
    // The arguments are all checked before a folder or a request exists, so these failures leave
    // nothing to clean up.
    const QUrl address(QString::fromStdString(trimmed(url)), QUrl::StrictMode);
    if (!address.isValid() || address.scheme().toLower() != "https")
        throw ArgumentError("Update artifacts must be downloaded over HTTPS.");
    if (!sources_.allows(address)) throw ArgumentError("Update artifacts must come from an update host.");
    if (!isSha256Digest(sha256)) throw FormatError("Update checksum must be a SHA-256 digest.");
    // A missing size is allowed, and then only the limit and the digest constrain the file.
    if (sizeBytes && *sizeBytes <= 0) throw FormatError("Update artifact size must be positive.");
    if (maxBytes_ <= 0) throw FormatError("Maximum artifact size must be positive.");

    const QString parent = parentFolder_.empty() ? QDir::tempPath() : QString::fromStdString(parentFolder_);
    // Removed with everything in it on every way out but success, a dropped wait included.
    QTemporaryDir folder(parent + "/zelvo-release-XXXXXX");
    if (!folder.isValid()) throw StateError("Cannot create a folder for the update: " + folder.errorString().toStdString());
    // The name may come from the manifest or the address, so it is sanitized before it becomes
    // part of a path.
    const std::string safeName = sanitizeUpdateFileName(fileName);
    const QString target = folder.filePath(QString::fromStdString(safeName));
    const QString partial = target + ".part";
    QFile::remove(partial);

    auto transfer = std::make_shared<Transfer>();
    transfer->url = updateHostOf(address);
    transfer->safeName = safeName;
    transfer->sizeBytes = sizeBytes;
    transfer->maxBytes = maxBytes_;
    transfer->chunkBytes = kChunkBytes;
    transfer->onProgress = std::move(onProgress);
    transfer->file.setFileName(partial);

    auto get = std::make_shared<UpdateHttpGet>(address, sources_, kChunkBytes, transferTimeout_);
    QNetworkReply* reply = &get->reply();
    // The handlers hold the request weakly: a shared pointer stored in its own reply's connections
    // would keep it alive after the reset below.
    std::weak_ptr<UpdateHttpGet> weakGet = get;
    // An error answer ends the download as soon as its status is known, whatever its body.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [transfer, weakGet] {
        auto get = weakGet.lock();
        if (!get || transfer->failure || get->status() < 400) return;
        transfer->fail(std::make_exception_ptr(HttpError("Update artifact request failed.", transfer->url)));
        transfer->finish();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [transfer, weakGet] {
        auto get = weakGet.lock();
        if (!get || transfer->failure) return;
        try {
            // This must precede drain(), which writes to the file opened here.
            transfer->checkHeaders(*get);
            transfer->drain(get->reply());
        } catch (...) {
            transfer->fail(std::current_exception());
            // Ends the wait at once: the rest of the body (an error page may be of any size) is never
            // read, and the reply is aborted when the download lets go of it.
            transfer->finish();
        }
    });
    // Checks and drains once more, for an empty body or for bytes that arrived together with the
    // end.
    QObject::connect(reply, &QNetworkReply::finished, reply, [transfer, weakGet] {
        auto get = weakGet.lock();
        if (!get) return;
        if (!transfer->failure) {
            try {
                // Tested before checkHeaders(), which would report a redirect status as a failed
                // request.
                if (get->redirectRefused())
                    throw HttpError("Update artifact redirected away from the update hosts.", transfer->url);
                if (get->reply().error() != QNetworkReply::NoError && get->status() == 0)
                    throw HttpError(get->errorText(), transfer->url);
                transfer->checkHeaders(*get);
                transfer->drain(get->reply());
                // A connection lost in mid-body has a 2xx status and passes checkHeaders(); only
                // the reply's error reveals it.
                if (get->reply().error() != QNetworkReply::NoError)
                    throw HttpError(get->errorText(), transfer->url);
            } catch (...) {
                transfer->fail(std::current_exception());
            }
        }
        transfer->finish();
    });

    // settle() keeps the failure as a value, so the partial file can be closed and removed before
    // it is rethrown.
    auto waiting = settle(transfer->done.future().wait());
    auto finished = co_await std::move(waiting);
    get.reset();  // closes the client on every path

    auto discard = [&] {
        transfer->file.close();
        QFile::remove(partial);
    };
    if (!finished.ok()) {
        discard();
        finished.rethrow();
    }
    // write() may only have filled QFile's buffer, so a full disk can first show here. close()
    // returns no result, hence the separate flush.
    const bool flushed = transfer->file.flush();
    transfer->file.close();
    if (!flushed) {
        QFile::remove(partial);
        throw StateError("Cannot write the update file.");
    }
    // Needed when no length was declared: a manifest size of 100 with 90 bytes received gets this
    // far.
    if (sizeBytes && *sizeBytes != transfer->received) {
        QFile::remove(partial);
        throw UpdateVerificationError(kSizeMismatch);
    }
    transfer->report(DesktopSelfUpdateProgressPhase::verifyingArtifact);
    const std::string digest = transfer->hash.result().toHex().toStdString();
    if (digest.size() != 64) {
        QFile::remove(partial);
        throw FormatError("Digest was not produced.");
    }
    // toHex() writes lower-case digits, so the manifest's digest is lowered to match: "AB12" and
    // "ab12" count as equal.
    if (digest != toLowerAscii(sha256)) {
        QFile::remove(partial);
        throw UpdateVerificationError("Update file verification failed.");
    }
    // QFile::rename() does not overwrite, so an existing target has to go first. The final name is
    // given only after both checks have passed.
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw StateError("Cannot move the verified update into place.");
    }
    folder.setAutoRemove(false);  // the verified installer stays where the installer expects it
    transfer->report(DesktopSelfUpdateProgressPhase::readyToInstall);
    co_return target.toStdString();
}

}  // namespace zelvo
