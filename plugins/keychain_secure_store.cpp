/*
 * Runs one QtKeychain job per call: create it for the service and key, start it, suspend until it
 * signals finished, then read its error. A missing entry is an ordinary answer for read and
 * remove; other errors become a PlatformError.
 */
#include "plugins/keychain_secure_store.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>
#include <memory>

#include "engine/core/errors.h"

namespace zelvo {
namespace {

// Jobs are owned here rather than auto-deleted, so the job outlives the signal we await.
template <class Job>
std::unique_ptr<Job> makeJob(const QString& service, const std::string& key) {
    auto job = std::make_unique<Job>(service);
    job->setAutoDelete(false);
    // Without a usable keyring the job must fail rather than fall back to storing the secret in
    // plain text.
    job->setInsecureFallback(false);
    job->setKey(QString::fromStdString(key));
    return job;
}

// Denied access gets its own code, so callers can tell a locked store from other failures.
[[noreturn]] void fail(const char* what, const std::string& key, const QKeychain::Job& job) {
    // The key names what was stored ("grpc_access_token"), never its value.
    const bool locked = job.error() == QKeychain::AccessDenied || job.error() == QKeychain::AccessDeniedByUser;
    throw PlatformError(locked ? kSecureStoreLocked : "secure_store_error",
                        std::string(what) + " \"" + key + "\" failed: " + job.errorString().toStdString());
}

}  // namespace

KeychainSecureStore::KeychainSecureStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<std::string>> KeychainSecureStore::read(std::string key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    job->start();
    // The job stays in the coroutine's frame across the suspension, so its error and text can
    // still be read afterwards.
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    // Must come before the general check, which would turn a key that was never written into an
    // exception.
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) fail("reading", key, *job);
    co_return job->textData().toStdString();
}

QCoro::Task<> KeychainSecureStore::write(std::string key, std::string value) {
    auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
    job->setTextData(QString::fromStdString(value));
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError) fail("writing", key, *job);
}

QCoro::Task<> KeychainSecureStore::remove(std::string key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    // Removing a missing entry counts as done, so a repeated remove succeeds.
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) fail("removing", key, *job);
}

}  // namespace zelvo
