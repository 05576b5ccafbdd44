#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "app/MissionDownload.h"
#include "app/recorders.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "zip/zip_test_util.h"

namespace torv::test {
namespace {

using Fault = HttpReply::Fault;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QStringList filesIn(const TempDir& dir) {
    return QDir(q(dir.path())).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

DownloadLimits limitsOf(int connectMs, int lowSpeedWindowMs,
                        uint64_t maxBytes = DownloadLimits{}.maxArchiveBytes,
                        std::optional<uint64_t> freeBytes = std::nullopt) {
    DownloadLimits limits;
    limits.connectTimeoutMs = connectMs;
    limits.lowSpeedWindowMs = lowSpeedWindowMs;
    limits.maxArchiveBytes = maxBytes;
    if (freeBytes) {
        limits.freeSpace = [freeBytes](const QString&) { return freeBytes; };
    }
    return limits;
}

const DownloadLimits kQuick = limitsOf(2'000, 2'000);
const DownloadLimits kShortContact = limitsOf(300, 2'000);
const DownloadLimits kShortStall = limitsOf(2'000, 300);

using Hops = std::vector<std::pair<std::string, std::string>>;

struct SiteCase {
    const char* name;
    // Empty: the first hop, else /btc.zip; $PORT is the site's port, $FREE an unused one.
    std::string url;
    HttpReply reply;  // what /btc.zip answers
    DownloadLimits limits;
    // After "Attempting ..."; ending in "Bytes ...": delivered. "*" stands for the system's text.
    QStringList lines;
    // Path -> Location, answered with redirectStatus; a path is made absolute on the site,
    // "rel:" is sent as it stands.
    Hops hops = {};
    int redirectStatus = 302;
};

class DownloadSite : public ::testing::TestWithParam<SiteCase> {};

TEST_P(DownloadSite, LogsWhatHappenedAndReplacesTheOlderFileOnlyWhenDelivered) {
    const auto& c = GetParam();
    HttpServer server;
    server.route("/btc.zip", c.reply);
    for (const auto& [from, to] : c.hops) {
        HttpReply moved = Reply(c.redirectStatus, "Moved");
        moved.headers.emplace_back("Location",
                                   to.starts_with("rel:") ? to.substr(4) : server.url(to));
        server.route(from, moved);
    }
    TempDir dir;
    dir.write("btc.zip", "older archive");
    const QString target = q(dir.file("btc.zip"));
    QString url =
        q(c.url.empty() ? server.url(c.hops.empty() ? "/btc.zip" : c.hops[0].first) : c.url);
    url.replace("$PORT", QString::number(server.port()))
        .replace("$FREE", QString::number(HttpServer::unusedPort()));
    const bool delivered = c.lines.last().startsWith("Bytes");

    RecordingLog log;
    EXPECT_EQ(DownloadMission(log, url, target, c.limits), delivered);

    // "$" alone is the site's root.
    const QString expected = QString("Attempting to retrieve [" + url + "].\n" + c.lines.join('\n'))
                                 .replace("$HOST", QString("127.0.0.1:%1").arg(server.port()))
                                 .replace("$TARGET", target)
                                 .replace("$DIR", QFileInfo(target).path())
                                 .replace("$", q(server.url("/")));
    const QString pattern = QRegularExpression::escape(expected).replace("\\*", "[^\n]{2,}");
    EXPECT_TRUE(QRegularExpression(QRegularExpression::anchoredPattern(pattern))
                    .match(log.lines.join('\n'))
                    .hasMatch())
        << log.lines.join('\n').toStdString() << "\n  expected\n"
        << expected.toStdString();
    EXPECT_EQ(TempDir::read(dir.file("btc.zip")), delivered ? c.reply.body : "older archive");
    EXPECT_EQ(filesIn(dir), QStringList{"btc.zip"});
}

const QString kFound = "Mission found, downloading to [$TARGET]...";
const QString kFailed = "ERROR: Download from [$HOST] failed: ";
const QString kTooSlow = kFailed + "less than 1024 bytes per second over 0.3 seconds.";
const QString kNoAnswer = "ERROR contacting server: [No answer from $HOST within 0.3 seconds].";

Hops chain(int hops) {
    Hops links;
    for (int i = 0; i < hops; ++i) {
        links.emplace_back("/r" + std::to_string(i),
                           i + 1 == hops ? "/btc.zip" : "/r" + std::to_string(i + 1));
    }
    return links;
}

QStringList redirectedThrough(int hops) {
    QStringList lines;
    for (int i = 1; i < hops; ++i) {
        lines << QString("Redirected to [$r%1].").arg(i);
    }
    return lines << "Redirected to [$btc.zip].";
}

const QStringList kFetched = {kFound, "Bytes copied: 11"};

const HttpReply kArchive = Reply(200, "OK", "the archive");

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sites, DownloadSite, ::testing::Values(
    SiteCase{"Informational199", "", Reply(199, "Early", "new body"), kQuick, {"Server returned 199 Early"}},
    // Two full chunks then an empty read: the second chunk's total is never shown.
    SiteCase{"ExactChunks", "", Reply(200, "OK", noise(4096)), kQuick, {kFound, "Bytes copied: 2048"}},
    SiteCase{"EveryTenthChunk", "", Reply(200, "OK", noise(21 * 2048 + 5)), kQuick, {kFound, "Bytes copied: 43013"}},
    SiteCase{"NoContent204", "", Reply(204, "No Content"), kQuick, {kFound, "Bytes Copied: 0"}},
    SiteCase{"Edge299", "", Reply(299, "Fine", "new body"), kQuick, {kFound, "Bytes copied: 8"}},
    // Reported, not followed: the choice is a person's.
    SiteCase{"Choices300", "", {300, "Multiple Choices", "x", {{"Location", "/moved.zip"}}}, kQuick, {"Server returned 300 Multiple Choices"}},
    SiteCase{"RedirectWithoutLocation", "", Reply(302, "Found"), kQuick, {"Server returned 302 Found"}},
    SiteCase{"DroppedAfterHeaders", "", {200, "OK", noise(100'000), {}, 0, Fault::CloseAfterHeaders}, kShortStall, {kFound, "Bytes Copied: 0", kFailed + "*."}},
    // 50,000 of 100,000 bytes arrive: 24 full chunks, the progress shows chunk 20's total.
    SiteCase{"DroppedMidBody", "", {200, "OK", noise(100'000), {}, 0, Fault::CloseMidBody}, kShortStall, {kFound, "Bytes copied: 43008", kFailed + "*."}},
    SiteCase{"ShorterThanAnnounced", "", {200, "OK", noise(100'000), {}, 0, Fault::ShortBody}, kShortStall, {kFound, "Bytes copied: 83968", kFailed + "*."}},
    SiteCase{"StalledMidBody", "", {200, "OK", noise(100'000), {}, 0, Fault::StallMidBody}, kShortStall, {kFound, "Bytes copied: 43008", kTooSlow}},
    // Every byte comes well within the window, yet far too slowly on average: 4 seconds in all.
    SiteCase{"Trickling", "", {200, "OK", noise(100), {}, 0, Fault::Trickle, 40}, kShortStall, {kFound, "Bytes Copied: 0", kTooSlow}},
    SiteCase{"UnreachablePort", "http://127.0.0.1:$FREE/btc.zip", {}, kShortContact, {"ERROR contacting server: [Connection refused]."}},
    SiteCase{"NeverAnswers", "", {200, "OK", "x", {}, 0, Fault::NoStatus}, kShortContact, {kNoAnswer}},
    SiteCase{"HttpsToPlainPort", "https://127.0.0.1:$PORT/btc.zip", {}, kShortContact, {"ERROR contacting server: [*]."}},
    SiteCase{"OtherScheme", "ftp://127.0.0.1:$PORT/btc.zip", {}, kShortContact, {"ERROR contacting server: [Unsupported protocol \"ftp\"]."}},
    SiteCase{"NoScheme", "sites/btc.zip", {}, kShortContact, {"ERROR contacting server: [The URL names no protocol (http:// or https://)]."}},
    SiteCase{"NoHost", "http:///btc.zip", {}, kShortContact, {"ERROR contacting server: [The URL names no host]."}},
    SiteCase{"DeclaredAtLimit", "", Reply(200, "OK", noise(5000)), limitsOf(2'000, 2'000, 5000), {kFound, "Bytes copied: 5000"}},
    SiteCase{"DeclaredOverLimit", "", Reply(200, "OK", noise(5001)), limitsOf(2'000, 2'000, 5000),
             {"ERROR: Download from [$HOST] refused: the archive is 5001 bytes, more than the limit of 5000 bytes."}},
    SiteCase{"UndeclaredAtLimit", "", {200, "OK", noise(5000), {}, 0, Fault::Unannounced}, limitsOf(2'000, 2'000, 5000), {kFound, "Bytes copied: 5000"}},
    SiteCase{"UndeclaredOverLimit", "", {200, "OK", noise(5001), {}, 0, Fault::Unannounced}, limitsOf(2'000, 2'000, 5000),
             {kFound, "Bytes copied: 2048", "ERROR: Download from [$HOST] stopped: the archive grew past 5000 bytes, the limit."}},
    SiteCase{"UndeclaredOverLimitInFullChunks", "", {200, "OK", noise(8192), {}, 0, Fault::Unannounced}, limitsOf(2'000, 2'000, 4095),
             {kFound, "Bytes copied: 2048", "ERROR: Download from [$HOST] stopped: the archive grew past 4095 bytes, the limit."}},
    SiteCase{"FitsTheFreeSpace", "", Reply(200, "OK", noise(5000)), limitsOf(2'000, 2'000, 1 << 20, 5000), {kFound, "Bytes copied: 5000"}},
    SiteCase{"LargerThanTheFreeSpace", "", Reply(200, "OK", noise(5000)), limitsOf(2'000, 2'000, 1 << 20, 4999),
             {"ERROR: Download from [$HOST] refused: the archive is 5000 bytes, more than the 4999 bytes free in [$DIR]."}},
    // Unset, the free space is the file system's own.
    SiteCase{"LargerThanTheRealFreeSpace", "", {200, "OK", "x", {{"Content-Length", std::to_string(uint64_t(1) << 50)}}}, limitsOf(2'000, 2'000, uint64_t(1) << 60),
             {"ERROR: Download from [$HOST] refused: the archive is 1125899906842624 bytes, more than the * bytes free in [$DIR]."}},
    SiteCase{"Moved301", "", kArchive, kQuick, redirectedThrough(1) + kFetched, chain(1), 301},
    SiteCase{"Found302", "", kArchive, kQuick, redirectedThrough(1) + kFetched, chain(1), 302},
    SiteCase{"SeeOther303", "", kArchive, kQuick, redirectedThrough(1) + kFetched, chain(1), 303},
    SiteCase{"Temporary307", "", kArchive, kQuick, redirectedThrough(1) + kFetched, chain(1), 307},
    SiteCase{"Permanent308", "", kArchive, kQuick, redirectedThrough(1) + kFetched, chain(1), 308},
    SiteCase{"RelativeToFolder", "", kArchive, kQuick, redirectedThrough(1) + kFetched, {{"/a/btc.zip", "rel:../btc.zip"}}},
    SiteCase{"TenHops", "", kArchive, kQuick, redirectedThrough(10) + kFetched, chain(10)},
    SiteCase{"EleventhHop", "", kArchive, kQuick, redirectedThrough(11).mid(0, 10) + QStringList{kFailed + "more than 10 redirects."}, chain(11)},
    SiteCase{"Loop", "", kArchive, kQuick, {"Redirected to [$b].", kFailed + "the redirects lead in a loop back to [$a]."}, {{"/a", "/b"}, {"/b", "/a"}}, 307},
    SiteCase{"ToOtherScheme", "", kArchive, kQuick,
             {kFailed + "cannot follow the redirect to [ftp://127.0.0.1/btc.zip]: Unsupported protocol \"ftp\"."}, {{"/a", "rel:ftp://127.0.0.1/btc.zip"}}}),
    kByName);
// clang-format on

// A self-signed certificate for 127.0.0.1, valid 2000 to 2100, trusted by this test process only.
const char kLoopbackCertificate[] =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIBXDCCAQKgAwIBAgIBATAKBggqhkjOPQQDAjAUMRIwEAYDVQQDDAkxMjcuMC4w\n"
    "LjEwIBcNMDAwMTAxMDAwMDAwWhgPMjEwMDAxMDEwMDAwMDBaMBQxEjAQBgNVBAMM\n"
    "CTEyNy4wLjAuMTBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABH1+e8Gus7L0mwcy\n"
    "ZkX2z4VhD/RVOYUtyaMAALH4nhvId4Np4eMbTKOjE3NOYysx8XSosAFir5dYZu5O\n"
    "K5ttbWejQzBBMA8GA1UdEwEB/wQFMAMBAf8wDwYDVR0RBAgwBocEfwAAATAdBgNV\n"
    "HQ4EFgQUeHCSf65r/16FbsD9IVFabkHBc14wCgYIKoZIzj0EAwIDSAAwRQIgZ4FI\n"
    "obkU7fIT/jBhqNLnBGIxR4os1uhFqHSYuKA/tPoCIQDOVAe4bFv+RJLrIUU1VtbV\n"
    "Luw4IscFHPae4Q5fzf9HKQ==\n"
    "-----END CERTIFICATE-----\n";
const char kLoopbackKey[] =
    "-----BEGIN PRIVATE KEY-----\n"
    "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgJWkaxofEbz575EtI\n"
    "bswBhgYC3kESf4SN6d/YaqA5LHmhRANCAAR9fnvBrrOy9JsHMmZF9s+FYQ/0VTmF\n"
    "LcmjAACx+J4byHeDaeHjG0yjoxNzTmMrMfF0qLABYq+XWGbuTiubbW1n\n"
    "-----END PRIVATE KEY-----\n";

// The HTTPS site is served by this thread's event loop, which the download runs while it waits;
// each path answers with a fixed response and the connection closes after it.
TEST(Download, RedirectsStayOnEncryptedConnections) {
    const QSslCertificate certificate{QByteArray(kLoopbackCertificate)};
    const QSslConfiguration trustedBefore = QSslConfiguration::defaultConfiguration();
    const auto restore =
        qScopeGuard([&] { QSslConfiguration::setDefaultConfiguration(trustedBefore); });
    QSslConfiguration config = trustedBefore;
    config.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(config);
    config.setLocalCertificate(certificate);
    config.setPrivateKey(QSslKey(QByteArray(kLoopbackKey), QSsl::Ec));
    QSslServer site;
    site.setSslConfiguration(config);
    ASSERT_TRUE(site.listen(QHostAddress::LocalHost));
    const QString https = QString("https://127.0.0.1:%1").arg(site.serverPort());
    HttpServer plain;
    plain.route("/btc.zip", Reply(200, "OK", "plain archive"));
    const QString plainUrl = q(plain.url("/btc.zip"));
    // Path -> status line and headers, and the body.
    const QMap<QByteArray, std::pair<QString, QString>> answers = {
        {"/up/btc.zip", {"302 Found\r\nLocation: " + https + "/btc.zip", ""}},
        {"/btc.zip", {"200 OK", "secure archive"}},
        {"/down/btc.zip", {"301 Moved\r\nLocation: " + plainUrl, ""}}};
    QObject::connect(&site, &QTcpServer::pendingConnectionAvailable, [&] {
        while (QTcpSocket* socket = site.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&answers, socket] {
                const QByteArray head = socket->peek(socket->bytesAvailable());
                if (head.contains("\r\n\r\n")) {
                    const auto& [status, body] = answers[head.split(' ').value(1)];
                    socket->write(QString("HTTP/1.1 %1\r\nConnection: close\r\nContent-Length: "
                                          "%2\r\n\r\n%3")
                                      .arg(status)
                                      .arg(body.size())
                                      .arg(body)
                                      .toUtf8());
                    socket->disconnectFromHost();
                }
            });
        }
    });
    TempDir dir;
    const QString target = q(dir.file("btc.zip"));

    RecordingLog log;
    EXPECT_TRUE(DownloadMission(log, https + "/up/btc.zip", target, kQuick));
    EXPECT_EQ(log.lines.mid(1), QStringList({"Redirected to [" + https + "/btc.zip].",
                                             "Mission found, downloading to [" + target + "]...",
                                             "Bytes copied: 14"}));
    EXPECT_EQ(TempDir::read(dir.file("btc.zip")), "secure archive");

    log.lines.clear();
    EXPECT_FALSE(DownloadMission(log, https + "/down/btc.zip", target, kQuick));
    EXPECT_EQ(log.lines.mid(1),
              QStringList({"ERROR: Refusing the redirect from [" + https + "/down/btc.zip] to [" +
                           plainUrl + "]: it would leave the encrypted connection."}));
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(TempDir::read(dir.file("btc.zip")), "secure archive");
}

TEST(Download, UnwritableTargetFailsWithoutLineAfterStatus) {
    HttpServer server;
    server.route("/btc.zip", Reply(200, "OK", "archive"));
    TempDir dir;
    const QString url = q(server.url("/btc.zip"));
    RecordingLog log;
    EXPECT_FALSE(DownloadMission(log, url, q(dir.file("missing-folder/btc.zip")), kQuick));
    EXPECT_EQ(log.lines, QStringList{"Attempting to retrieve [" + url + "]."});
    EXPECT_TRUE(filesIn(dir).isEmpty());
}

}  // namespace
}  // namespace torv::test
