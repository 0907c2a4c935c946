// The desktop self-update against a local HTTPS server that the test CA vouches for: the manifest is
// fetched, the installer streamed, hashed and checked, and only a verified file reaches the launcher.
// Every way the run can end is a row of one table.
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/services/update/desktop_updater.h"
#include "app/shell/services/update/update_errors.h"
#include "app/shell/services/update/update_http.h"
#include "engine/core/errors.h"
#include "engine/core/logger.h"
#include "testing/fake_https_server.h"
#include "tests/support/event_loop.h"

namespace zelvo {
namespace {

using testing::FakeHttpResponse;
using testing::FakeHttpsServer;
using testing::runTask;
using Outcome = DesktopSelfUpdateOutcome;
using Phase = DesktopSelfUpdateProgressPhase;

// Records each plan instead of starting a program; the file must still exist when it is handed over.
class RecordingLauncher : public InstallerLauncher {
public:
    // The plan is recorded and the files are read before the failure is thrown, so a launch that
    // fails leaves its trace too. Reading at this moment shows what the installer would have
    // found, whatever happens to the file later.
    QCoro::Task<> launch(InstallerLaunchPlan plan) override {
        plans.push_back(plan);
        // Arguments are all treated as paths, with one entry for each; nullopt marks one that
        // could not be opened.
        for (const auto& argument : plan.arguments) contents.push_back(readFile(argument));
        if (fail) throw StateError("cannot start");
        co_return;
    }
    // Static, so that a test can read a downloaded file without a launcher. An empty file gives an
    // empty array, which differs from nullopt.
    static std::optional<QByteArray> readFile(const std::string& path) {
        QFile file(QString::fromStdString(path));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    }
    std::vector<InstallerLaunchPlan> plans;
    std::vector<std::optional<QByteArray>> contents;
    bool fail = false;
};

std::string sha256Of(const QByteArray& data) {
    // Gives 64 lower-case digits, the form the manifests below carry except where a test alters
    // it.
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
}

QByteArray installer(qsizetype size) {
    QByteArray data(size, '\0');
    // The pattern starts 7, 38, 69 and repeats after 251 bytes. As 251 is a prime, no block whose
    // size is a power of two lines up with it, so a dropped or swapped block changes the content
    // and not just the length.
    for (qsizetype i = 0; i < size; ++i) data[i] = static_cast<char>((i * 31 + 7) % 251);
    return data;
}

class DesktopUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        launcher = std::make_shared<RecordingLauncher>();
        // Tests start with the good installer in place and replace it by registering the same path
        // again.
        serveInstaller(body);
    }

    std::string downloadFolder() const { return downloads.path().toStdString(); }
    // What the downloads left in this test's own folder.
    std::string leftInDownloads() const {
        // Hidden entries count as leftovers too, while "." and ".." do not. An empty string means
        // an empty folder; otherwise the names show up in the failure message.
        return QDir(downloads.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(", ").toStdString();
    }
    UpdateSources sources() const {
        return {{"127.0.0.1"}, testing::TestCertificateAuthority::shared().caCertificatePem()};
    }
    // Each call builds a new updater over the shared launcher, so plans from several runs gather
    // in one place.
    DesktopUpdater updater(std::string channel = "direct", std::int64_t maxBytes =
                                                               UpdateArtifactDownloader::kMaxArtifactBytes) const {
        DesktopUpdater::Options options;
        options.sources = sources();
        options.launcher = launcher;
        options.distributionChannel = std::move(channel);
        options.maxArtifactBytes = maxBytes;
        options.downloadFolder = downloadFolder();
        return DesktopUpdater(std::move(options));
    }
    // Pass "localhost" as the host to name the same file at an address outside the update hosts.
    std::string url(const char* path, const char* host = "127.0.0.1") const {
        return server.url(path, host).toString().toStdString();
    }
    void serveInstaller(const QByteArray& data, FakeHttpResponse response = {}) {
        // The body is overwritten here, so a caller's response carries just status and headers,
        // such as chunked transfer.
        response.body = data;
        server.on("GET", "/files/Zelvo.dmg", response);
    }
    void serveManifest(const std::string& json) {
        server.on("GET", "/desktop-update/latest.json", FakeHttpResponse{200, {{"Content-Type", "application/json"}},
                                                                         QByteArray::fromStdString(json)});
    }
    // A manifest naming the served installer, with `extra` JSON members added to its artifact.
    std::string manifestFor(const std::string& sha256, const std::string& extra = "") const {
        // `extra` is pasted in raw after the format, so it has to begin with its own comma, as in
        // `, "sizeBytes": 5`.
        return R"({"version": "2.0", "platforms": {"darwin": {"url": ")" + url("/files/Zelvo.dmg") +
               R"(", "sha256": ")" + sha256 + R"(", "format": "dmg")" + extra + "}}}";
    }
    DesktopSelfUpdateResult run(const DesktopUpdater& u, const std::string& manifestUrl) {
        // Reports are appended and not cleared between runs, so a test that reads them should make
        // a single run or clear them first.
        return runTask(u.run(manifestUrl, [this](const DesktopSelfUpdateProgress& p) { progress.push_back(p); }));
    }
    std::size_t requestsFor(const QByteArray& path) const {
        std::size_t n = 0;
        // The comparison adds 1 for a request with exactly this path and 0 for another.
        for (const auto& r : server.requests()) n += r.path == path;
        return n;
    }

    QTemporaryDir downloads;  // this test's own: no other test writes or reads it
    FakeHttpsServer server;
    // 204805 bytes. The number is odd, so the last chunk is a partial one for any chunk size that
    // is a power of two.
    QByteArray body = installer(200 * 1024 + 5);
    std::shared_ptr<RecordingLauncher> launcher;
    std::vector<DesktopSelfUpdateProgress> progress;
};

// The one full success: a run from the manifest to the launcher, with the file, its folder and the
// progress reports checked afterwards.
TEST_F(DesktopUpdaterTest, DownloadsVerifiesAndOpensTheInstaller) {
    // Upper-case digest and the size as text: both accepted.
    std::string digest = sha256Of(body);
    std::transform(digest.begin(), digest.end(), digest.begin(), ::toupper);
    serveManifest(manifestFor(digest, R"(, "sizeBytes": ")" + std::to_string(body.size()) + R"(")"));

    const auto result = run(updater(), url("/desktop-update/latest.json"));
    EXPECT_EQ(result.outcome, Outcome::started) << toString(result.outcome);
    EXPECT_EQ(result.message, "");

    // An ASSERT, because plans[0] is read next.
    ASSERT_EQ(launcher->plans.size(), 1u);
    const InstallerLaunchPlan& plan = launcher->plans[0];
    EXPECT_EQ(plan.executable, "open");
    ASSERT_EQ(plan.arguments.size(), 1u);
    // The path is taken apart to show the layout: the artifact's name, inside a folder of its own,
    // directly below the download folder.
    const QFileInfo file(QString::fromStdString(plan.arguments[0]));
    EXPECT_EQ(file.fileName(), "Zelvo.dmg");
    EXPECT_TRUE(file.dir().dirName().startsWith("zelvo-release-"));
    // file.dir() is the release folder; dir() on the QFileInfo of that folder gives the folder
    // above it.
    EXPECT_EQ(QFileInfo(file.dir().absolutePath()).dir().absolutePath(), QDir(downloads.path()).absolutePath());
    // The folder is the user's alone.
    EXPECT_EQ(QFileInfo(file.dir().absolutePath()).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                   QFileDevice::WriteOther | QFileDevice::ExeOther),
              QFileDevice::Permissions());
    // These bytes were read during the launch, so the installer was complete when it was handed
    // over.
    EXPECT_EQ(launcher->contents[0], std::optional<QByteArray>(body));
    EXPECT_FALSE(QFile::exists(file.absoluteFilePath() + ".part"));

    // Phases in order; the download reports growing counts against the manifest's total.
    ASSERT_GE(progress.size(), 5u);
    // The manifest step knows neither a total nor a name yet, so both are absent. They appear from
    // the next report on.
    EXPECT_EQ(progress.front(), (DesktopSelfUpdateProgress{Phase::fetchingManifest, 0, std::nullopt, ""}));
    EXPECT_EQ(progress[1], (DesktopSelfUpdateProgress{Phase::downloadingArtifact, 0, body.size(), "Zelvo.dmg"}));
    std::int64_t last = 0;
    // Covers what lies between the two opening and the three closing reports. Written as i + 3 <
    // size because size() is unsigned; with just five reports the loop does not run.
    for (std::size_t i = 2; i + 3 < progress.size(); ++i) {
        EXPECT_EQ(progress[i].phase, Phase::downloadingArtifact);
        EXPECT_GT(progress[i].receivedBytes, last);
        // A step is at most one chunk, so the listener hears of the chunks as they arrive and not
        // of the whole file at the end.
        EXPECT_LE(progress[i].receivedBytes - last, UpdateArtifactDownloader::kChunkBytes);
        last = progress[i].receivedBytes;
    }
    const auto n = progress.size();
    // Both counts now equal the body's size: verification starts after the last byte.
    EXPECT_EQ(progress[n - 3], (DesktopSelfUpdateProgress{Phase::verifyingArtifact, body.size(), body.size(), "Zelvo.dmg"}));
    EXPECT_EQ(progress[n - 2], (DesktopSelfUpdateProgress{Phase::readyToInstall, body.size(), body.size(), "Zelvo.dmg"}));
    // readyToInstall comes twice, the second time with 0 received and no total. Code that shows a
    // percentage must not expect the count to grow through the whole run.
    EXPECT_EQ(progress[n - 1], (DesktopSelfUpdateProgress{Phase::readyToInstall, 0, std::nullopt, "Zelvo.dmg"}));
    // After a success the folder stays, since the installer still needs the file, so the test
    // removes it.
    QDir(file.dir()).removeRecursively();
}

TEST_F(DesktopUpdaterTest, EveryOtherEndOfARun) {
    const std::string good = sha256Of(body);
    struct Case {
        const char* name;
        // A function, so that it runs inside the loop after the reset, and not while the table is
        // being built.
        std::function<void()> arrange;
        std::string manifestUrl;  // empty: the served manifest
        Outcome outcome;
        // Compared in each row, so the empty default is a claim as well: failures such as a 404
        // must come back without a text.
        std::string message = "";
        std::string channel = "direct";
    };
    const std::string manifestPath = "/desktop-update/latest.json";
    // The outcome follows from how far a run gets. An address or a manifest that cannot be used
    // gives fallbackToExternal. An error answer, or trouble after a usable manifest, gives failed.
    // The App Store channel gives unavailable.
    const std::vector<Case> cases = {
        {"digest differs", [&] { serveManifest(manifestFor(sha256Of("other"))); }, "", Outcome::failed,
         "Update file verification failed."},
        {"size differs from the manifest",
         [&] { serveManifest(manifestFor(good, R"(, "sizeBytes": )" + std::to_string(body.size() + 1))); }, "",
         Outcome::failed, "Update file size does not match the manifest."},
        {"size differs with no declared length",
         [&] {
             // Chunked transfer carries no Content-Length, so the mismatch can be found only by
             // counting the bytes that arrive.
             serveInstaller(body, FakeHttpResponse{200, {{"Transfer-Encoding", "chunked"}}, {}});
             serveManifest(manifestFor(good, R"(, "sizeBytes": )" + std::to_string(body.size() - 1)));
         },
         "", Outcome::failed, "Update file size does not match the manifest."},
        {"manifest answers 500",
         [&] { server.on("GET", "/desktop-update/latest.json", FakeHttpResponse{500, {}, "down"}); }, "",
         Outcome::failed},
        {"installer answers 404",
         [&] {
             serveManifest(manifestFor(good));
             server.on("GET", "/files/Zelvo.dmg", FakeHttpResponse{404, {}, "gone"});
         },
         "", Outcome::failed},
        {"installer cannot be started",
         [&] {
             serveManifest(manifestFor(good));
             // Here the file passes its checks and reaches the launcher, which then throws; the
             // run still has to end as a result and not as an exception.
             launcher->fail = true;
         },
         "", Outcome::failed},
        {"manifest is no JSON", [&] { serveManifest("<html>"); }, "", Outcome::fallbackToExternal},
        {"manifest is not UTF-8", [&] { serveManifest("{\"url\": \"\xff\xfe\"}"); }, "", Outcome::fallbackToExternal},
        {"no artifact for this platform",
         [&] { serveManifest(R"({"platforms": {"windows": {"url": "https://127.0.0.1/z.exe"}}})"); }, "",
         Outcome::fallbackToExternal},
        {"installer address is not https",
         [&] { serveManifest(R"({"url": "http://127.0.0.1/z.dmg", "sha256": ")" + good + R"("})"); }, "",
         Outcome::fallbackToExternal},
        {"digest is not 64 hexadecimal digits", [&] { serveManifest(manifestFor(good.substr(1))); }, "",
         Outcome::fallbackToExternal},
        {"size is not positive", [&] { serveManifest(manifestFor(good, R"(, "sizeBytes": 0)")); }, "",
         Outcome::fallbackToExternal},
        {"installer kind macOS does not open",
         [&] {
             // The address and the digest are good, which leaves the format as the reason for
             // turning it down.
             serveManifest(R"({"url": ")" + url("/files/Zelvo.dmg") + R"(", "sha256": ")" + good +
                           R"(", "format": "exe"})");
         },
         "", Outcome::fallbackToExternal},
        {"installer on a host that is not an update host",
         [&] {
             // Served by the same server under its other name, so the host alone decides.
             serveManifest(R"({"url": ")" + url("/files/Zelvo.dmg", "localhost") + R"(", "sha256": ")" + good +
                           R"(", "format": "dmg"})");
         },
         "", Outcome::fallbackToExternal},
        {"installer redirected away from the update hosts",
         [&] {
             // The manifest itself is fine and names an update host; the foreign host first
             // appears in the answer to the download.
             serveManifest(manifestFor(good));
             server.on("GET", "/files/Zelvo.dmg",
                       FakeHttpResponse{302, {{"Location", server.url("/elsewhere.dmg", "localhost").toEncoded()}}, {}});
             // The target offers the right bytes. If the redirect were followed, the digest would
             // match and the run would succeed, so the row cannot fail for the wrong reason.
             server.on("GET", "/elsewhere.dmg", FakeHttpResponse{200, {}, body});
         },
         "", Outcome::failed},
        {"manifest on a host that is not an update host", [&] { serveManifest(manifestFor(good)); },
         url("/desktop-update/latest.json", "localhost"), Outcome::fallbackToExternal},
        {"manifest over plain http", [&] { serveManifest(manifestFor(good)); },
         "http://127.0.0.1:" + std::to_string(server.port()) + manifestPath, Outcome::fallbackToExternal},
        {"address is a web page, not a manifest", [&] { serveManifest(manifestFor(good)); },
         url("/download"), Outcome::fallbackToExternal},
        {"App Store build", [&] { serveManifest(manifestFor(good)); }, "", Outcome::unavailable, "", "app_store"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset comes before arrange() so that a row's own routes and flags win. Without it, a
        // 404 or a failing launcher from one row would leak into the next.
        server.clearRequests();
        serveInstaller(body);
        launcher->plans.clear();
        launcher->fail = false;
        c.arrange();
        const auto result = run(updater(c.channel), c.manifestUrl.empty() ? url(manifestPath.c_str()) : c.manifestUrl);
        // Compared as text, so that a mismatch prints the names of the outcomes.
        EXPECT_EQ(toString(result.outcome), toString(c.outcome));
        EXPECT_EQ(result.message, c.message);
        // The row with the failing launcher is the exception, since its plan is recorded before
        // the launcher throws.
        if (c.outcome != Outcome::failed || std::string(c.name) != "installer cannot be started")
            EXPECT_TRUE(launcher->plans.empty());
        // Rows are picked by words in their names, so renaming a row can silently drop it from
        // this check and the one below.
        if (std::string(c.name).find("not an update host") != std::string::npos ||
            std::string(c.name).find("redirected") != std::string::npos)
            EXPECT_EQ(requestsFor("/elsewhere.dmg"), 0u);
        // These three have to be refused before anything is sent, hence no request at all, not
        // even for the manifest.
        if (std::string(c.name) == "manifest on a host that is not an update host" ||
            std::string(c.name) == "manifest over plain http" || std::string(c.name) == "App Store build")
            EXPECT_EQ(server.requestCount(), 0u);
    }
}

// An error answer ends the run as soon as its status is known, however long its body; a host that
// sends nothing ends it after the transfer time-out. Either way the run fails well within the wait.
TEST_F(DesktopUpdaterTest, AnErrorAnswerOrAStalledHostEndsTheRunInTime) {
    // A plain TCP server that accepts and then stays silent: the TLS handshake gets no answer, so
    // nothing but the time-out can end the request.
    QTcpServer stalled;
    // Declared after the server and therefore destroyed before it. The sockets are children of the
    // server, and deleting them first takes them off its list, so they are not deleted twice.
    std::vector<std::unique_ptr<QTcpSocket>> held;  // connections that never hear anything
    ASSERT_TRUE(stalled.listen(QHostAddress::LocalHost));
    // One signal may stand for several waiting connections, so they are taken until none is left.
    QObject::connect(&stalled, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = stalled.nextPendingConnection()) held.emplace_back(socket);
    });
    const std::string stalledBase = "https://127.0.0.1:" + std::to_string(stalled.serverPort());
    const QByteArray largeErrorPage(2 * 1024 * 1024, 'x');
    const std::string good = sha256Of(body);
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string manifestUrl;  // empty: the served manifest
    };
    // Both steps of a run, manifest and installer, are tried with a large error page and with
    // silence.
    const std::vector<Case> cases = {
        {"manifest answers 404 with 2 MiB",
         [&] { server.on("GET", "/desktop-update/latest.json", FakeHttpResponse{404, {}, largeErrorPage}); }, ""},
        {"installer answers 404 with 2 MiB",
         [&] {
             serveManifest(manifestFor(good));
             server.on("GET", "/files/Zelvo.dmg", FakeHttpResponse{404, {}, largeErrorPage});
         },
         ""},
        {"installer answers 500 with 2 MiB, chunked",
         [&] {
             serveManifest(manifestFor(good));
             server.on("GET", "/files/Zelvo.dmg",
                       FakeHttpResponse{500, {{"Transfer-Encoding", "chunked"}}, largeErrorPage});
         },
         ""},
        {"manifest host sends nothing", [] {}, stalledBase + "/desktop-update/latest.json"},
        {"installer host sends nothing",
         [&] {
             // The manifest comes from the working server and only the installer's address leads
             // to the silent one. The host is the same and the port differs, which the host check
             // lets through: the run fails and does not fall back.
             serveManifest(R"({"url": ")" + stalledBase + R"(/files/Zelvo.dmg", "sha256": ")" + good +
                           R"(", "format": "dmg"})");
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serveInstaller(body);
        c.arrange();
        // A copy of the usual options, so these runs differ from the others in the time-out alone.
        DesktopUpdater::Options options = updater().options();
        options.transferTimeout = std::chrono::milliseconds(500);
        const DesktopUpdater quick(options);
        QElapsedTimer elapsed;
        elapsed.start();
        // Three limits in rising order: the transfer time-out of 500 ms, the 5000 ms checked below
        // and the 8 seconds runTask waits. A run of 6 seconds thus still finishes and fails by its
        // measured time. The empty callback shows that progress need not be listened to.
        const auto result = runTask(quick.run(c.manifestUrl.empty() ? url("/desktop-update/latest.json") : c.manifestUrl, {}),
                                    std::chrono::seconds(8));
        EXPECT_EQ(toString(result.outcome), toString(Outcome::failed));
        EXPECT_LT(elapsed.elapsed(), 5000);
        EXPECT_TRUE(launcher->plans.empty());
    }
}

// However a download ends short of a verified file, neither the file nor its folder stays.
TEST_F(DesktopUpdaterTest, AFailedDownloadLeavesNoFileBehind) {
    const std::string good = sha256Of(body);
    server.on("GET", "/files/gone.dmg", FakeHttpResponse{404, {}, "gone"});
    struct Case {
        const char* name;
        std::string sha256;
        std::optional<std::int64_t> size;
        const char* path;
    };
    // One row for each kind of bad end: wrong content, a size of 204815 against the 204805 bytes
    // served, and no file at all.
    const Case cases[] = {
        {"digest differs", sha256Of("x"), std::nullopt, "/files/Zelvo.dmg"},
        {"size differs", good, body.size() + 10, "/files/Zelvo.dmg"},
        {"not found", good, std::nullopt, "/files/gone.dmg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The downloader is used without the updater around it, so the cleaning up must be its own
        // work.
        const UpdateArtifactDownloader downloader(sources(), UpdateArtifactDownloader::kMaxArtifactBytes,
                                                  downloadFolder());
        // The task is made outside EXPECT_THROW: the failure has to come through the task, not
        // from the call that creates it.
        auto downloading = downloader.download(c.sha256, c.size, "Zelvo.dmg", {}, url(c.path));
        EXPECT_THROW(runTask(std::move(downloading)), Error);
        // Checked inside the loop, so a leftover is put down to the row that made it.
        EXPECT_EQ(leftInDownloads(), "");
    }

    // A run that fails after the manifest: the folder goes as well.
    serveManifest(manifestFor(sha256Of("x")));
    const auto result = run(updater(), url("/desktop-update/latest.json"));
    EXPECT_EQ(toString(result.outcome), toString(Outcome::failed));
    EXPECT_EQ(leftInDownloads(), "");
}

// A failure names the manifest's or the installer's address by its host only: a pre-signed link
// carries its key in the path or the query, and the log must not hold it.
TEST_F(DesktopUpdaterTest, FailuresLogTheHostOnly) {
    const std::string good = sha256Of(body);
    // The text to look for. It sits in the query of an address in all three rows: twice in the
    // manifest's and once in the installer's.
    const char* secret = "Signature=s3cr3t";
    server.on("GET", "/files/Zelvo.dmg", FakeHttpResponse{404, {}, "gone"});
    server.on("GET", "/desktop-update/missing.json", FakeHttpResponse{500, {}, "down"});
    // A flat manifest, with url and sha256 at the top level and neither platforms nor format. It
    // is accepted as well, or the run would fall back instead of failing at the installer.
    server.on("GET", "/desktop-update/signed.json",
              FakeHttpResponse{200, {}, QByteArray::fromStdString(R"({"url": ")" + url("/files/Zelvo.dmg?Signature=s3cr3t") +
                                                                   R"(", "sha256": ")" + good + R"("})")});
    // Listens just long enough to be given a free port and is then closed, so a connection there
    // is refused. The port has to be read before close(), as afterwards serverPort() gives 0.
    QTcpServer released;
    ASSERT_TRUE(released.listen(QHostAddress::LocalHost));
    const std::string refusing = "https://127.0.0.1:" + std::to_string(released.serverPort()) +
                                 "/desktop-update/private/latest.json?Signature=s3cr3t";
    released.close();
    struct Case {
        const char* name;
        std::string manifestUrl;
    };
    const Case cases[] = {
        {"manifest answers 500", url("/desktop-update/missing.json?Signature=s3cr3t")},
        {"manifest host refuses the connection", refusing},
        {"installer answers 404", url("/desktop-update/signed.json")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each row, made before the run, so the lines below belong to this run.
        LogCapture log;
        const auto result = run(updater(), c.manifestUrl);
        EXPECT_EQ(toString(result.outcome), toString(Outcome::failed));
        // Without this, an empty log would pass the loop below with nothing checked.
        ASSERT_FALSE(log.lines().empty());
        for (const std::string& line : log.lines()) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
            // The path counts as secret too, not just the query, so its first folder is searched
            // for as well.
            EXPECT_EQ(line.find("/desktop-update"), std::string::npos) << line;
            EXPECT_EQ(line.find("/files"), std::string::npos) << line;
        }
        // The host must still be there, so that a reader of the log can tell which server failed.
        EXPECT_TRUE(log.contains("https://127.0.0.1")) << ::testing::PrintToString(log.lines());
    }
    // The text of an error Qt gives with the address in it keeps only the host.
    EXPECT_EQ(withAddressesCutToHosts("Error transferring https://h.example:8443/a/b?X-Sig=k - server replied: Not Found"),
              "Error transferring https://h.example - server replied: Not Found");
    // Text without an address comes back unchanged. In the case above, port, path and query are
    // cut while the words around the address stay.
    EXPECT_EQ(withAddressesCutToHosts("no address here"), "no address here");
}

TEST_F(DesktopUpdaterTest, TheSizeLimitIsInclusive) {
    const std::string good = sha256Of(body);
    // The real limit, checked before a byte of the body is kept: one byte more is refused outright;
    // exactly the limit passes that check and then fails only because the body is shorter.
    const UpdateArtifactDownloader real(sources(), UpdateArtifactDownloader::kMaxArtifactBytes, downloadFolder());
    // 1024 * 1024 * 1024 bytes, written out so that a change of the constant is noticed here.
    EXPECT_EQ(real.maxBytes(), 1073741824);
    // The size is merely claimed; the file behind it is the usual small one, so the refusal rests
    // on the number alone.
    auto over = real.download(good, 1073741825, "a.dmg", {}, url("/files/Zelvo.dmg"));
    try {
        runTask(std::move(over));
        ADD_FAILURE() << "downloaded";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.message(), "Update artifact is too large.");
    }
    auto exact = real.download(good, 1073741824, "a.dmg", {}, url("/files/Zelvo.dmg"));
    // The type of the exception tells the two ends apart: HttpError for the limit,
    // UpdateVerificationError for 204805 bytes received where 1073741824 were claimed.
    EXPECT_THROW(runTask(std::move(exact)), UpdateVerificationError);
    // A declared length above the limit is refused the same way.
    server.on("GET", "/files/declared.dmg",
              FakeHttpResponse{200, {{"Content-Length", "1073741825"}, {"Connection", "close"}}, body.left(10)});
    // No size is passed, so the Content-Length header is the one thing that gives the excess away;
    // the body has just 10 bytes.
    auto declared = real.download(good, std::nullopt, "a.dmg", {}, url("/files/declared.dmg"));
    EXPECT_THROW(runTask(std::move(declared)), HttpError);

    // While streaming without a declared length: a small limit shows where the count stops.
    serveInstaller(body, FakeHttpResponse{200, {{"Transfer-Encoding", "chunked"}}, {}});
    // The limit equals the body, 204805 bytes, so the last byte still fits.
    const UpdateArtifactDownloader atSize(sources(), body.size(), downloadFolder());
    auto fits = atSize.download(good, std::nullopt, "fits.dmg", {}, url("/files/Zelvo.dmg"));
    const std::string path = runTask(std::move(fits));
    EXPECT_EQ(RecordingLauncher::readFile(path), std::optional<QByteArray>(body));
    // A successful download leaves its folder to the caller, who has to remove it.
    QDir(QFileInfo(QString::fromStdString(path)).dir()).removeRecursively();

    // Now the limit is 204804, and the final byte takes the count over it. No length was declared,
    // so the running count alone can stop the download, and it does so with the same message as
    // the check made in advance.
    const UpdateArtifactDownloader oneShort(sources(), body.size() - 1, downloadFolder());
    auto tooLarge = oneShort.download(good, std::nullopt, "big.dmg", {}, url("/files/Zelvo.dmg"));
    try {
        runTask(std::move(tooLarge));
        ADD_FAILURE() << "downloaded";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.message(), "Update artifact is too large.");
    }
}

TEST_F(DesktopUpdaterTest, RefusesWhatItShouldNeverBeAsked) {
    // The limit and the folder are left at their defaults, since no row should get as far as
    // writing a file.
    const UpdateArtifactDownloader downloader(sources());
    const std::string good = sha256Of(body);
    struct Case {
        const char* name;
        std::string sha256;
        std::optional<std::int64_t> size;
        std::string url;
        const char* message;
    };
    // One argument is wrong in each row and the rest are good, so the message shows which check
    // spoke. A size may be left out, but one that is given must be positive. The messages are
    // compared whole, so their wording is part of what is tested.
    const std::vector<Case> cases = {
        {"plain http", good, std::nullopt, "http://127.0.0.1/files/Zelvo.dmg",
         "Update artifacts must be downloaded over HTTPS."},
        {"foreign host", good, std::nullopt, url("/files/Zelvo.dmg", "localhost"),
         "Update artifacts must come from an update host."},
        {"short digest", "abc", std::nullopt, url("/files/Zelvo.dmg"), "Update checksum must be a SHA-256 digest."},
        {"negative size", good, -1, url("/files/Zelvo.dmg"), "Update artifact size must be positive."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is thrown here; the refusal arrives when the task is run below.
        auto downloading = downloader.download(c.sha256, c.size, "x", {}, c.url);
        try {
            runTask(std::move(downloading));
            ADD_FAILURE() << "downloaded";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // Counted once for all the rows: the arguments were turned down before a request went out.
    EXPECT_EQ(server.requestCount(), 0u);
}

}  // namespace
}  // namespace zelvo
