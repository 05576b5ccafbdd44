#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QString>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "app/MissionDownload.h"
#include "app/recording_log.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace torv::test {
namespace {

using Fault = HttpReply::Fault;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QStringList filesIn(const TempDir& dir) {
    return QDir(q(dir.path())).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

std::string bodyOf(size_t size) {
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i) {
        body[i] = char((i * 7 + i / 251) & 0xFF);
    }
    return body;
}

DownloadLimits quick(int connectMs, int lowSpeedWindowMs) {
    DownloadLimits limits;
    limits.connectTimeoutMs = connectMs;
    limits.lowSpeedWindowMs = lowSpeedWindowMs;
    return limits;
}

const DownloadLimits kQuick = quick(2'000, 2'000);

// ---------------------------------------------------------------------------------------------

struct ProgressCase {
    const char* name;
    size_t size;
    QStringList progressCalls;  // the calls after "Mission found, ..."
};

void PrintTo(const ProgressCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadProgress : public ::testing::TestWithParam<ProgressCase> {};

TEST_P(DownloadProgress, ShowsTotalsOnOneLineAndWritesWholeBody) {
    const auto& c = GetParam();
    HttpServer server;
    const std::string body = bodyOf(c.size);
    server.route("/btc.zip", {200, "OK", body, {}, 0, Fault::None});
    TempDir dir;
    const QString target = q(dir.file("btc.zip"));
    const QString url = q(server.url("/btc.zip"));

    RecordingLog log;
    ASSERT_TRUE(DownloadMission(log, url, target, kQuick));

    QStringList expected = {"Attempting to retrieve [" + url + "].",
                            "Mission found, downloading to [" + target + "]...", "Bytes Copied: 0"};
    expected += c.progressCalls;
    EXPECT_EQ(log.calls, expected);
    EXPECT_EQ(log.lines.size(), 3);
    EXPECT_EQ(TempDir::read(dir.file("btc.zip")), body);
    EXPECT_EQ(filesIn(dir), QStringList{"btc.zip"});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Bodies, DownloadProgress,
    ::testing::Values(
        ProgressCase{"EmptyBody", 0, {}},
        ProgressCase{"ShortOnly", 904, {"~Bytes copied: 904"}},
        // Two full chunks then an empty read: the second chunk is never shown.
        ProgressCase{"ExactChunks", 4096, {"~Bytes copied: 2048"}},
        ProgressCase{"EveryTenthChunk", 21 * 2048 + 5, {"~Bytes copied: 2048", "~Bytes copied: 22528", "~Bytes copied: 43008", "~Bytes copied: 43013"}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------------------------

struct StatusCase {
    const char* name;
    int status;
    const char* reason;
    bool succeeds;
};

void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(DownloadStatus, OnlyTwoHundredsSucceedAndFailuresLeaveOlderFile) {
    const auto& c = GetParam();
    HttpServer server;
    HttpReply reply{c.status, c.reason, c.status == 204 ? "" : "new body", {}, 0, Fault::None};
    if (c.status >= 300 && c.status < 400) {
        reply.headers.emplace_back("Location", server.url("/moved.zip"));
        server.route("/moved.zip", {200, "OK", "moved body", {}, 0, Fault::None});
    }
    server.route("/btc.zip", reply);
    TempDir dir;
    dir.write("btc.zip", "older archive");
    const QString target = q(dir.file("btc.zip"));
    const QString url = q(server.url("/btc.zip"));

    RecordingLog log;
    EXPECT_EQ(DownloadMission(log, url, target, kQuick), c.succeeds);

    if (c.succeeds) {
        const bool empty = c.status == 204;
        QStringList expected = {"Attempting to retrieve [" + url + "].",
                                "Mission found, downloading to [" + target + "]...",
                                empty ? "Bytes Copied: 0" : "Bytes copied: 8"};
        EXPECT_EQ(log.lines, expected);
        EXPECT_EQ(TempDir::read(dir.file("btc.zip")), empty ? "" : "new body");
    } else {
        QStringList expected = {"Attempting to retrieve [" + url + "].",
                                QString("Server returned %1 %2").arg(c.status).arg(c.reason)};
        EXPECT_EQ(log.lines, expected);
        EXPECT_EQ(TempDir::read(dir.file("btc.zip")), "older archive");
    }
    // A 300 leaves the choice to a person: reported, not followed.
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(filesIn(dir), QStringList{"btc.zip"});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Statuses, DownloadStatus,
                         ::testing::Values(StatusCase{"Informational199", 199, "Early", false},
                                           StatusCase{"Ok200", 200, "OK", true},
                                           StatusCase{"NoContent204", 204, "No Content", true},
                                           StatusCase{"Edge299", 299, "Fine", true},
                                           StatusCase{"Choices300", 300, "Multiple Choices", false},
                                           StatusCase{"NotFound404", 404, "Not Found", false}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------------------------

struct BrokenBodyCase {
    const char* name;
    Fault fault;
    QString shownTotal;  // the last progress line before the error
    QString what;        // empty: the platform's text, checked only for presence
    size_t size = 100'000;
};

void PrintTo(const BrokenBodyCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadBrokenBody : public ::testing::TestWithParam<BrokenBodyCase> {};

TEST_P(DownloadBrokenBody, FailsNamingHostAndKeepsOlderFile) {
    const auto& c = GetParam();
    HttpServer server;
    server.route("/btc.zip", {200, "OK", bodyOf(c.size), {}, 0, c.fault, 40});
    TempDir dir;
    dir.write("btc.zip", "older archive");
    const QString target = q(dir.file("btc.zip"));
    const QString url = q(server.url("/btc.zip"));
    const QString host = QString("127.0.0.1:%1").arg(server.port());

    RecordingLog log;
    EXPECT_FALSE(DownloadMission(log, url, target, quick(2'000, 300)));

    ASSERT_EQ(log.lines.size(), 4) << log.lines.join('\n').toStdString();
    EXPECT_EQ(log.lines[0], "Attempting to retrieve [" + url + "].");
    EXPECT_EQ(log.lines[1], "Mission found, downloading to [" + target + "]...");
    EXPECT_EQ(log.lines[2], c.shownTotal);
    const QString prefix = "ERROR: Download from [" + host + "] failed: ";
    if (c.what.isEmpty()) {
        EXPECT_TRUE(log.lines[3].startsWith(prefix)) << log.lines[3].toStdString();
        EXPECT_GT(log.lines[3].size(), prefix.size() + 1);
    } else {
        EXPECT_EQ(log.lines[3], prefix + c.what + ".");
    }
    EXPECT_EQ(TempDir::read(dir.file("btc.zip")), "older archive");
    EXPECT_EQ(filesIn(dir), QStringList{"btc.zip"});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DownloadBrokenBody,
    ::testing::Values(
        BrokenBodyCase{"DroppedAfterHeaders", Fault::CloseAfterHeaders, "Bytes Copied: 0", {}},
        // 50,000 of 100,000 bytes arrive: 24 full chunks, the progress shows chunk 20's total.
        BrokenBodyCase{"DroppedMidBody", Fault::CloseMidBody, "Bytes copied: 43008", {}},
        BrokenBodyCase{"ShorterThanAnnounced", Fault::ShortBody, "Bytes copied: 83968", {}},
        BrokenBodyCase{"StalledMidBody", Fault::StallMidBody, "Bytes copied: 43008",
                       "less than 1024 bytes per second over 0.3 seconds"},
        // Every byte comes well within the window, yet far too slowly on average; the whole
        // body would arrive after 4 seconds.
        BrokenBodyCase{"Trickling", Fault::Trickle, "Bytes Copied: 0",
                       "less than 1024 bytes per second over 0.3 seconds", 100}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

struct ContactCase {
    const char* name;
    std::string (*url)(const HttpServer&);
    QString inBrackets;  // empty: the platform's text, checked only for presence
};

void PrintTo(const ContactCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadContact : public ::testing::TestWithParam<ContactCase> {};

TEST_P(DownloadContact, FailsBeforeAnyFileIsTouched) {
    const auto& c = GetParam();
    HttpServer server;
    server.route("/silent.zip", {200, "OK", "x", {}, 0, Fault::NoStatus});
    server.route("/slow.zip", {200, "OK", "x", {}, 1'500, Fault::None});
    TempDir dir;
    dir.write("btc.zip", "older archive");
    const QString target = q(dir.file("btc.zip"));
    const QString url = q(c.url(server));

    RecordingLog log;
    EXPECT_FALSE(DownloadMission(log, url, target, quick(300, 2'000)));

    ASSERT_EQ(log.lines.size(), 2) << log.lines.join('\n').toStdString();
    EXPECT_EQ(log.lines[0], "Attempting to retrieve [" + url + "].");
    if (c.inBrackets.isEmpty()) {
        EXPECT_TRUE(log.lines[1].startsWith("ERROR contacting server: [") &&
                    log.lines[1].endsWith("].") && log.lines[1].size() > 30)
            << log.lines[1].toStdString();
    } else {
        EXPECT_EQ(log.lines[1],
                  "ERROR contacting server: [" +
                      QString(c.inBrackets).replace("%1", QString::number(server.port())) + "].");
    }
    EXPECT_EQ(TempDir::read(dir.file("btc.zip")), "older archive");
    EXPECT_EQ(filesIn(dir), QStringList{"btc.zip"});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Failures, DownloadContact,
    ::testing::Values(
        ContactCase{"UnreachablePort", [](const HttpServer&) { return "http://127.0.0.1:" + std::to_string(HttpServer::unusedPort()) + "/btc.zip"; }, "Connection refused"},
        ContactCase{"NeverAnswers", [](const HttpServer& s) { return s.url("/silent.zip"); }, "No answer from 127.0.0.1:%1 within 0.3 seconds"},
        ContactCase{"AnswersTooLate", [](const HttpServer& s) { return s.url("/slow.zip"); }, "No answer from 127.0.0.1:%1 within 0.3 seconds"},
        ContactCase{"HttpsToPlainPort", [](const HttpServer& s) { return "https://127.0.0.1:" + std::to_string(s.port()) + "/btc.zip"; }, {}},
        ContactCase{"OtherScheme", [](const HttpServer& s) { return "ftp://127.0.0.1:" + std::to_string(s.port()) + "/btc.zip"; }, "Unsupported protocol \"ftp\""},
        ContactCase{"NoScheme", [](const HttpServer&) { return std::string("sites/btc.zip"); }, "The URL names no protocol (http:// or https://)"},
        ContactCase{"NoHost", [](const HttpServer&) { return std::string("http:///btc.zip"); }, "The URL names no host"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------------------------

struct EncodingCase {
    const char* name;
    const char* requested;  // as the flow hands it over
    const char* route;      // the decoded name the site holds
    const char* sent;       // what must reach the server
};

void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadEncoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(DownloadEncoding, NameReachesServerEncoded) {
    const auto& c = GetParam();
    HttpServer server;
    server.route(c.route, {200, "OK", "archive", {}, 0, Fault::None});
    TempDir dir;

    RecordingLog log;
    EXPECT_TRUE(DownloadMission(log, q(server.url(c.requested)), q(dir.file("m.zip")), kQuick));

    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].path, c.sent);
    EXPECT_EQ(TempDir::read(dir.file("m.zip")), "archive");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Names, DownloadEncoding,
                         ::testing::Values(EncodingCase{"EncodedHashAndPercent", "/my%23%25.zip", "/my#%.zip", "/my%23%25.zip"},
                                           EncodingCase{"RawBlankTolerated", "/my mission.zip", "/my mission.zip", "/my%20mission.zip"},
                                           EncodingCase{"EncodedNonAscii", "/caf%C3%A9.zip", "/caf\xC3\xA9.zip", "/caf%C3%A9.zip"}),
                         [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// ---------------------------------------------------------------------------------------------

HttpReply redirectTo(int status, const std::string& location) {
    HttpReply reply = Reply(status, "Moved");
    reply.headers.emplace_back("Location", location);
    return reply;
}

struct RedirectCase {
    const char* name;
    // path -> Location (a path is made absolute on this server; "rel:" is sent as it stands)
    std::vector<std::pair<std::string, std::string>> hops;
    int status;
    QStringList lines;  // after "Attempting ..."; $ is the server's root
};

void PrintTo(const RedirectCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadRedirect : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(DownloadRedirect, FollowsUpToTenHopsAndFailsLoopsAndLongerChains) {
    const auto& c = GetParam();
    HttpServer server;
    for (const auto& [from, to] : c.hops) {
        server.route(
            from, redirectTo(c.status, to.rfind("rel:", 0) == 0 ? to.substr(4) : server.url(to)));
    }
    server.route("/final/btc.zip", Reply(200, "OK", "the archive"));
    TempDir dir;
    dir.write("btc.zip", "older archive");
    const QString target = q(dir.file("btc.zip"));
    const QString root = q(server.url("/"));
    const QString host = QString("127.0.0.1:%1").arg(server.port());

    RecordingLog log;
    const bool fetched = DownloadMission(log, q(server.url(c.hops[0].first)), target, kQuick);

    QStringList expected = c.lines;
    for (QString& line : expected) {
        line.replace("$HOST", host).replace("$TARGET", target).replace("$", root);
    }
    EXPECT_EQ(log.lines.mid(1), expected);
    const bool delivered = expected.last().startsWith("Bytes copied");
    EXPECT_EQ(fetched, delivered);
    EXPECT_EQ(TempDir::read(dir.file("btc.zip")), delivered ? "the archive" : "older archive");
    EXPECT_EQ(filesIn(dir), QStringList{"btc.zip"});
}

std::vector<std::pair<std::string, std::string>> chain(int hops) {
    std::vector<std::pair<std::string, std::string>> links;
    for (int i = 0; i < hops; ++i) {
        links.emplace_back("/r" + std::to_string(i),
                           i + 1 == hops ? "/final/btc.zip" : "/r" + std::to_string(i + 1));
    }
    return links;
}

QStringList redirectedThrough(int hops) {
    QStringList lines;
    for (int i = 1; i < hops; ++i) {
        lines << QString("Redirected to [$r%1].").arg(i);
    }
    return lines << "Redirected to [$final/btc.zip].";
}

const QStringList kFetched = {"Mission found, downloading to [$TARGET]...", "Bytes copied: 11"};

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Chains, DownloadRedirect,
    ::testing::Values(
        RedirectCase{"Moved301", chain(1), 301, redirectedThrough(1) + kFetched},
        RedirectCase{"Found302", chain(1), 302, redirectedThrough(1) + kFetched},
        RedirectCase{"SeeOther303", chain(1), 303, redirectedThrough(1) + kFetched},
        RedirectCase{"Temporary307", chain(1), 307, redirectedThrough(1) + kFetched},
        RedirectCase{"Permanent308", chain(1), 308, redirectedThrough(1) + kFetched},
        RedirectCase{"RelativeToFolder", {{"/a/btc.zip", "rel:../final/btc.zip"}}, 302, QStringList{"Redirected to [$final/btc.zip]."} + kFetched},
        RedirectCase{"RelativeToRoot", {{"/a/btc.zip", "rel:/final/btc.zip"}}, 301, QStringList{"Redirected to [$final/btc.zip]."} + kFetched},
        RedirectCase{"TenHops", chain(10), 302, redirectedThrough(10) + kFetched},
        RedirectCase{"EleventhHop", chain(11), 302, redirectedThrough(11).mid(0, 10) + QStringList{"ERROR: Download from [$HOST] failed: more than 10 redirects."}},
        RedirectCase{"Loop", {{"/a", "/b"}, {"/b", "/a"}}, 307,
                     {"Redirected to [$b].", "ERROR: Download from [$HOST] failed: the redirects lead in a loop back to [$a]."}},
        RedirectCase{"ToOtherScheme", {{"/a", "rel:ftp://127.0.0.1/btc.zip"}}, 302,
                     {"ERROR: Download from [$HOST] failed: cannot follow the redirect to [ftp://127.0.0.1/btc.zip]: Unsupported protocol \"ftp\"."}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(Download, RedirectWithoutLocationIsReportedAsTheStatus) {
    HttpServer server;
    server.route("/btc.zip", Reply(302, "Found"));
    TempDir dir;
    RecordingLog log;
    EXPECT_FALSE(DownloadMission(log, q(server.url("/btc.zip")), q(dir.file("btc.zip")), kQuick));
    EXPECT_EQ(log.lines.mid(1), QStringList{"Server returned 302 Found"});
}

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

// An HTTPS site on 127.0.0.1, served by this thread's event loop: the download runs one while it
// waits. Each path answers with a fixed response; the connection closes after it.
class HttpsSite {
public:
    HttpsSite() : m_trustedBefore(QSslConfiguration::defaultConfiguration()) {
        const QSslCertificate certificate{QByteArray(kLoopbackCertificate)};
        QSslConfiguration server = QSslConfiguration::defaultConfiguration();
        server.setLocalCertificate(certificate);
        server.setPrivateKey(QSslKey(QByteArray(kLoopbackKey), QSsl::Ec));
        m_server.setSslConfiguration(server);
        QSslConfiguration client = m_trustedBefore;
        client.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(client);
        QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                serve(socket);
            }
        });
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost));
    }
    ~HttpsSite() { QSslConfiguration::setDefaultConfiguration(m_trustedBefore); }

    QString url(const QString& path) const {
        return QString("https://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    void route(const QByteArray& path, int status, const QByteArray& location,
               const QByteArray& body = {}) {
        m_routes[path] = "HTTP/1.1 " + QByteArray::number(status) + " Whatever\r\n" +
                         (location.isEmpty() ? "" : "Location: " + location + "\r\n") +
                         "Content-Length: " + QByteArray::number(body.size()) +
                         "\r\nConnection: close\r\n\r\n" + body;
    }

private:
    void serve(QTcpSocket* socket) {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            m_heads[socket] += socket->readAll();
            const QByteArray& head = m_heads[socket];
            if (!head.contains("\r\n\r\n")) {
                return;
            }
            const QByteArray path = head.split(' ').value(1);
            // A later socket may be given this one's address: it must not inherit this request.
            m_heads.remove(socket);
            socket->write(m_routes.value(path,
                                         "HTTP/1.1 404 Not Found\r\nContent-Length: "
                                         "0\r\nConnection: close\r\n\r\n"));
            socket->disconnectFromHost();
        });
    }

    QSslServer m_server;
    QSslConfiguration m_trustedBefore;
    QMap<QByteArray, QByteArray> m_routes;
    QMap<QTcpSocket*, QByteArray> m_heads;
};

TEST(Download, RedirectsStayOnEncryptedConnections) {
    HttpsSite site;
    HttpServer plain;
    plain.route("/btc.zip", Reply(200, "OK", "plain archive"));
    const QByteArray plainUrl = QByteArray::fromStdString(plain.url("/btc.zip"));
    site.route("/up/btc.zip", 302, site.url("/btc.zip").toUtf8());
    site.route("/btc.zip", 200, {}, "secure archive");
    site.route("/down/btc.zip", 301, plainUrl);
    TempDir dir;
    const QString target = q(dir.file("btc.zip"));

    RecordingLog log;
    EXPECT_TRUE(DownloadMission(log, site.url("/up/btc.zip"), target, kQuick));
    EXPECT_EQ(log.lines.mid(1), QStringList({"Redirected to [" + site.url("/btc.zip") + "].",
                                             "Mission found, downloading to [" + target + "]...",
                                             "Bytes copied: 14"}));
    EXPECT_EQ(TempDir::read(dir.file("btc.zip")), "secure archive");

    log.lines.clear();
    EXPECT_FALSE(DownloadMission(log, site.url("/down/btc.zip"), target, kQuick));
    EXPECT_EQ(log.lines.mid(1),
              QStringList({"ERROR: Refusing the redirect from [" + site.url("/down/btc.zip") +
                           "] to [" + plainUrl + "]: it would leave the encrypted connection."}));
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(TempDir::read(dir.file("btc.zip")), "secure archive");
}

// ---------------------------------------------------------------------------------------------

struct BoundCase {
    const char* name;
    size_t size;
    Fault fault;  // None announces the length, Unannounced does not
    uint64_t limit;
    std::optional<uint64_t> freeSpace;
    QStringList lines;  // after "Attempting ..."; empty: delivered
};

void PrintTo(const BoundCase& c, std::ostream* os) {
    *os << c.name;
}

class DownloadBounds : public ::testing::TestWithParam<BoundCase> {};

TEST_P(DownloadBounds, OversizedArchivesAreRefusedOrStoppedAndLeaveNothing) {
    const auto& c = GetParam();
    HttpServer server;
    const std::string body = bodyOf(c.size);
    server.route("/btc.zip", {200, "OK", body, {}, 0, c.fault});
    TempDir dir;
    dir.write("btc.zip", "older archive");
    const QString target = q(dir.file("btc.zip"));
    DownloadLimits limits = kQuick;
    limits.maxArchiveBytes = c.limit;
    limits.freeSpace = [&](const QString& folder) {
        EXPECT_EQ(QDir(folder), QDir(q(dir.path())));
        return c.freeSpace;
    };

    RecordingLog log;
    EXPECT_EQ(DownloadMission(log, q(server.url("/btc.zip")), target, limits), c.lines.isEmpty());

    if (c.lines.isEmpty()) {
        EXPECT_EQ(TempDir::read(dir.file("btc.zip")), body);
    } else {
        QStringList expected = c.lines;
        for (QString& line : expected) {
            line.replace("$HOST", QString("127.0.0.1:%1").arg(server.port()))
                .replace("$TARGET", target)
                .replace("$DIR", QFileInfo(target).path());
        }
        EXPECT_EQ(log.lines.mid(1), expected);
        EXPECT_EQ(TempDir::read(dir.file("btc.zip")), "older archive");
    }
    EXPECT_EQ(filesIn(dir), QStringList{"btc.zip"});
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Limits, DownloadBounds,
    ::testing::Values(
        BoundCase{"DeclaredAtLimit", 5000, Fault::None, 5000, std::nullopt, {}},
        BoundCase{"DeclaredOverLimit", 5001, Fault::None, 5000, std::nullopt,
                  {"ERROR: Download from [$HOST] refused: the archive is 5001 bytes, more than the limit of 5000 bytes."}},
        BoundCase{"UndeclaredAtLimit", 5000, Fault::Unannounced, 5000, std::nullopt, {}},
        BoundCase{"UndeclaredOverLimit", 5001, Fault::Unannounced, 5000, std::nullopt,
                  {"Mission found, downloading to [$TARGET]...", "Bytes copied: 2048",
                   "ERROR: Download from [$HOST] stopped: the archive grew past 5000 bytes, the limit."}},
        BoundCase{"UndeclaredOverLimitInFullChunks", 8192, Fault::Unannounced, 4095, std::nullopt,
                  {"Mission found, downloading to [$TARGET]...", "Bytes copied: 2048",
                   "ERROR: Download from [$HOST] stopped: the archive grew past 4095 bytes, the limit."}},
        BoundCase{"FitsTheFreeSpace", 5000, Fault::None, 1 << 20, 5000, {}},
        BoundCase{"LargerThanTheFreeSpace", 5000, Fault::None, 1 << 20, 4999,
                  {"ERROR: Download from [$HOST] refused: the archive is 5000 bytes, more than the 4999 bytes free in [$DIR]."}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(Download, DeclaredLengthIsComparedWithTheRealFreeSpace) {
    HttpServer server;
    HttpReply reply = Reply(200, "OK", "x");
    const uint64_t petabyte = uint64_t(1) << 50;
    reply.headers.emplace_back("Content-Length", std::to_string(petabyte));
    server.route("/btc.zip", reply);
    TempDir dir;
    DownloadLimits limits = kQuick;
    limits.maxArchiveBytes = uint64_t(1) << 60;

    RecordingLog log;
    EXPECT_FALSE(DownloadMission(log, q(server.url("/btc.zip")), q(dir.file("btc.zip")), limits));
    ASSERT_EQ(log.lines.size(), 2);
    EXPECT_TRUE(log.lines[1].startsWith(QString("ERROR: Download from [127.0.0.1:%1] refused: the "
                                                "archive is %2 bytes, more than the ")
                                            .arg(server.port())
                                            .arg(petabyte)))
        << log.lines[1].toStdString();
    EXPECT_TRUE(log.lines[1].endsWith(" bytes free in [" + q(dir.path()) + "]."));
    EXPECT_TRUE(filesIn(dir).isEmpty());
}

// ---------------------------------------------------------------------------------------------

TEST(Download, UnwritableTargetFailsWithoutLineAfterStatus) {
    HttpServer server;
    server.route("/btc.zip", {200, "OK", "archive", {}, 0, Fault::None});
    TempDir dir;
    const QString target = q(dir.file("missing-folder/btc.zip"));
    const QString url = q(server.url("/btc.zip"));

    RecordingLog log;
    EXPECT_FALSE(DownloadMission(log, url, target, kQuick));
    EXPECT_EQ(log.lines, QStringList{"Attempting to retrieve [" + url + "]."});
    EXPECT_TRUE(filesIn(dir).isEmpty());
}

TEST(Download, EachCallUsesFreshConnection) {
    HttpServer server;
    server.route("/a.zip", {404, "Not Found", "", {}, 0, Fault::None});
    server.route("/b.zip", {200, "OK", "b", {}, 0, Fault::None});
    TempDir dir;
    RecordingLog log;
    EXPECT_FALSE(DownloadMission(log, q(server.url("/a.zip")), q(dir.file("x.zip")), kQuick));
    EXPECT_TRUE(DownloadMission(log, q(server.url("/b.zip")), q(dir.file("x.zip")), kQuick));
    EXPECT_EQ(TempDir::read(dir.file("x.zip")), "b");
    EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
}  // namespace torv::test
