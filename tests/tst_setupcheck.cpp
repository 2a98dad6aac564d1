// `till check`: every configuration fault, the certificates, the service over loopback (plain
// and TLS with certificates made at run time), the credentials against the sandbox, the queue
// in a real SQLite file and the plug-in, each through SetupCheck in this process; then the
// whole command through the till binary.

#include <dbqueuebroker.h>
#include <sandbox/sandbox.h>
#include <till/check/checkresult.h>
#include <till/check/setupcheck.h>
#include <till/commandline.h>
#include <till/hostenvironment.h>
#include <velmor/journal.h>
#include <version/version.h>

#include "testcerts.h"

#include <gmock/gmock.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using testing::HasSubstr;
using testing::Not;
using Outcome = till::CheckResult::Outcome;

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

const till::CheckResult *find(const QVector<till::CheckResult> &results, const QString &check)
{
    for (const till::CheckResult &result : results) {
        if (result.check == check)
            return &result;
    }
    return nullptr;
}

QString everything(const QVector<till::CheckResult> &results)
{
    QString text;
    for (const till::CheckResult &result : results)
        text += result.toText() + QLatin1Char('\n');
    return text;
}

// A sandbox, a directory and a configuration pointing at the sandbox with its credentials.
class SetupCheckTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    void startSandbox(const sandbox::Sandbox::Options &options = sandbox::Sandbox::Options())
    {
        m_sandbox.reset(new sandbox::Sandbox(options));
        ASSERT_TRUE(m_sandbox->start());
    }

    // @URL@, @LOGIN@ and @PASSWORD@ stand for the sandbox's.
    void writeConfig(const QString &content)
    {
        const sandbox::Sandbox::Options defaults;
        QString text = content;
        text.replace(QStringLiteral("@URL@"), m_sandbox ? m_sandbox->baseUrl() : QString())
            .replace(QStringLiteral("@PORT@"),
                     m_sandbox ? QString::number(m_sandbox->port()) : QString())
            .replace(QStringLiteral("@LOGIN@"), defaults.login)
            .replace(QStringLiteral("@PASSWORD@"), defaults.password)
            .replace(QStringLiteral("@DIR@"), m_dir.path());
        ASSERT_TRUE(writeFile(path(QStringLiteral("velmor.ini")), text.toUtf8()));
    }

    QVector<till::CheckResult> runCheck(const QString &configFile = QString())
    {
        till::SetupCheck::Settings settings;
        settings.configFile = configFile.isNull() ? path(QStringLiteral("velmor.ini")) : configFile;
        settings.queueFile =
            m_queueFile.isEmpty() ? path(QStringLiteral("queue.sqlite")) : m_queueFile;
        settings.journalFile =
            m_journalFile.isEmpty() ? path(QStringLiteral("journal.sqlite")) : m_journalFile;
        settings.pluginFile = m_pluginFile;
        return till::SetupCheck(settings).run();
    }

    QTemporaryDir m_dir;
    QScopedPointer<sandbox::Sandbox> m_sandbox;
    QString m_pluginFile = QStringLiteral(VELMOR_PLUGIN_PATH);
    QString m_queueFile;
    QString m_journalFile;
};

// ---- One row per configuration fault ----

struct ConfigCase
{
    const char *name;
    QByteArray ini; // @URL@ etc. as in writeConfig
    const char *check;
    Outcome outcome;
    const char *detail;                // part of the detail
    const char *hint;                  // part of the hint; "" for none; @FILE@: the file
    QByteArray rawTail = QByteArray(); // appended to the file as bytes, past any text handling
    const char *httpProxy = nullptr;   // http_proxy while the check runs
    mode_t mode = 0;                   // the file's mode, when not the one it was made with
};

void PrintTo(const ConfigCase &testCase, std::ostream *os)
{
    *os << testCase.name;
}

class SetupCheckConfig : public SetupCheckTest, public testing::WithParamInterface<ConfigCase>
{
};

TEST_P(SetupCheckConfig, ReportsTheFault)
{
    startSandbox();
    writeConfig(QString::fromUtf8(GetParam().ini));
    if (!GetParam().rawTail.isEmpty()) {
        QFile file(path(QStringLiteral("velmor.ini")));
        ASSERT_TRUE(file.open(QIODevice::Append));
        ASSERT_EQ(file.write(GetParam().rawTail), GetParam().rawTail.size());
    }
    if (GetParam().mode) {
        ASSERT_EQ(::chmod(QFile::encodeName(path(QStringLiteral("velmor.ini"))).constData(),
                          GetParam().mode),
                  0);
    }
    if (GetParam().httpProxy)
        qputenv("http_proxy", GetParam().httpProxy);
    const QVector<till::CheckResult> results = runCheck();
    qunsetenv("http_proxy");
    const till::CheckResult *result = find(results, QString::fromUtf8(GetParam().check));
    ASSERT_TRUE(result) << everything(results).toStdString();
    EXPECT_EQ(result->outcome, GetParam().outcome) << result->toText().toStdString();
    EXPECT_THAT(result->detail.toStdString(), HasSubstr(GetParam().detail));
    EXPECT_THAT(result->hint.toStdString(),
                HasSubstr(QString::fromUtf8(GetParam().hint)
                              .replace(QStringLiteral("@FILE@"), path(QStringLiteral("velmor.ini")))
                              .toStdString()));
    // No password of any row may show, under whatever key it stands.
    EXPECT_THAT(everything(results).toStdString(), Not(HasSubstr("hunter2")));
}

const QByteArray Good = "[Velmor]\nurl=@URL@\nlogin=@LOGIN@\npassword=@PASSWORD@\ntimeout=30\n"
                        "[Velmro]\ninfoRequestInterval=2\n";

INSTANTIATE_TEST_SUITE_P(
    Faults, SetupCheckConfig,
    testing::Values(
        ConfigCase{"Typo", Good + "[Velmor]\npasword=hunter2\n", "Velmor:pasword", Outcome::Warn,
                   "nothing reads", "check its spelling"},
        ConfigCase{"SectionCase", Good + "[velmor]\npassword=hunter2\n", "velmor:password",
                   Outcome::Warn, "nothing reads", "case-sensitive"},
        ConfigCase{"IntervalUnderVelmorOnly",
                   "[Velmor]\nurl=@URL@\nlogin=@LOGIN@\npassword=@PASSWORD@\n"
                   "infoRequestInterval=2\n",
                   "Velmro:infoRequestInterval", Outcome::Warn, "10 s (default)", "[Velmro]"},
        ConfigCase{"IntervalUnderBoth", Good + "[Velmor]\ninfoRequestInterval=3\n",
                   "Velmor:infoRequestInterval", Outcome::Warn, "nothing reads", "[Velmro]"},
        ConfigCase{"NotHttp", "[Velmor]\nurl=ftp://127.0.0.1:@PORT@/\n", "Velmor:url",
                   Outcome::Fail, "not an http or https URL", "https://"},
        ConfigCase{"NoHost", "[Velmor]\nurl=http:///merchant\n", "Velmor:url", Outcome::Fail,
                   "names no host", "https://"},
        ConfigCase{"NoHostSkipsService", "[Velmor]\nurl=http:///merchant\n", "credentials",
                   Outcome::Skipped, "Velmor:url", ""},
        ConfigCase{"PlainHttpElsewhere", "[Velmor]\nurl=http://0.0.0.0:@PORT@\n", "Velmor:url",
                   Outcome::Warn, "clear text", "https"},
        ConfigCase{"UserInfoInUrl", "[Velmor]\nurl=http://merchant:hunter2@127.0.0.1:@PORT@\n",
                   "Velmor:url", Outcome::Warn, "http://127.0.0.1:", "Velmor:login"},
        ConfigCase{"TimeoutShort", "[Velmor]\nurl=@URL@\ntimeout=2\n", "Velmor:timeout",
                   Outcome::Warn, "2 s is under 5 s", "between 5 and 300"},
        ConfigCase{"TimeoutLong", "[Velmor]\nurl=@URL@\ntimeout=301\n", "Velmor:timeout",
                   Outcome::Warn, "301 s is over 300 s", "between 5 and 300"},
        ConfigCase{"TimeoutZero", "[Velmor]\nurl=@URL@\ntimeout=0\n", "Velmor:timeout",
                   Outcome::Warn, "0 is taken as 60 s", "between 5 and 300"},
        ConfigCase{"TimeoutNotNumber", "[Velmor]\nurl=@URL@\ntimeout=soon\n", "Velmor:timeout",
                   Outcome::Warn, "uses 60 s", "between 5 and 300"},
        ConfigCase{"IntervalZero", "[Velmor]\nurl=@URL@\n[Velmro]\ninfoRequestInterval=0\n",
                   "Velmro:infoRequestInterval", Outcome::Warn, "taken as 1 s", "1 second"},
        ConfigCase{"NotUtf8", "[Velmor]\nurl=@URL@\n", "configuration file", Outcome::Fail,
                   "not UTF-8", "UTF-8", "login=caf\xe9\n"},
        ConfigCase{"PasswordShownAsSet", Good + "[Velmor]\npassword=hunter2\n", "Velmor:password",
                   Outcome::Ok, "set", ""},
        ConfigCase{"Defaults", "[Velmor]\n", "Velmor:url", Outcome::Ok,
                   "http://localhost (default)", ""},
        ConfigCase{"NoSection", "url=@URL@\n", "configuration file", Outcome::Fail,
                   "holds no [section], so the plug-in refuses every operation", "[Velmro]"},
        ConfigCase{"Empty", "", "configuration file", Outcome::Fail, "holds no [section]", ""},
        ConfigCase{"PlaceholderLogin", Good + "[Velmor]\nlogin=CHANGE-ME\n", "Velmor:login",
                   Outcome::Fail, "not set up yet", "merchant service gave"},
        ConfigCase{"PlaceholderUrl", "[Velmor]\nurl=https://merchant.invalid/api\n", "Velmor:url",
                   Outcome::Fail, "not set up yet", "merchant service gave"},
        ConfigCase{"ProxyOverPlainHttp", Good, "proxy", Outcome::Warn,
                   "http://squid.example:3128, from http_proxy: the login and password cross "
                   "it in clear text",
                   "unset http_proxy", QByteArray(), "http://squid:hunter2@squid.example:3128"},
        ConfigCase{"NoProxy", Good, "proxy", Outcome::Ok, "none", ""},
        ConfigCase{"CertificatePathShown", Good + "[Velmor]\ncertificatePath=@DIR@/none.p12\n",
                   "Velmor:certificatePath", Outcome::Ok, "none.p12", ""},
        // Every hint mended in the configuration names the file to edit.
        ConfigCase{"UrlHintNamesTheFile", "[Velmor]\nurl=ftp://127.0.0.1:@PORT@/\n", "Velmor:url",
                   Outcome::Fail, "not an http or https URL", "The file to edit: @FILE@."},
        ConfigCase{"PlaceholderUrlNamesTheFile", "[Velmor]\nurl=https://merchant.invalid/api\n",
                   "Velmor:url", Outcome::Fail, "not set up yet", "The file to edit: @FILE@."},
        ConfigCase{"PlaceholderLoginNamesTheFile", Good + "[Velmor]\nlogin=CHANGE-ME\n",
                   "Velmor:login", Outcome::Fail, "not set up yet", "The file to edit: @FILE@."},
        ConfigCase{"TimeoutNamesTheFile", "[Velmor]\nurl=@URL@\ntimeout=2\n", "Velmor:timeout",
                   Outcome::Warn, "under 5 s", "The file to edit: @FILE@."},
        ConfigCase{"TypoNamesTheFile", Good + "[Velmor]\npasword=hunter2\n", "Velmor:pasword",
                   Outcome::Warn, "nothing reads", "The file to edit: @FILE@."},
        ConfigCase{"CredentialsNameTheFile",
                   "[Velmor]\nurl=@URL@\nlogin=@LOGIN@\npassword=hunter2\n", "credentials",
                   Outcome::Fail, "401",
                   "check Velmor:login and Velmor:password. The file to "
                   "edit: @FILE@."},
        ConfigCase{"NotUtf8NamesTheFile", "[Velmor]\nurl=@URL@\n", "configuration file",
                   Outcome::Fail, "not UTF-8", "save @FILE@ as UTF-8", "login=caf\xe9\n"},
        ConfigCase{"NoSectionNamesTheFile", "url=@URL@\n", "configuration file", Outcome::Fail,
                   "holds no [section]", "write the keys in @FILE@ under"},
        // A password that every user of the till may read, for a service elsewhere.
        ConfigCase{"WorldReadablePassword",
                   "[Velmor]\nurl=http://0.0.0.0:@PORT@\npassword=hunter2\n", "configuration file",
                   Outcome::Warn, "every user of this machine may read it (mode 0644)",
                   "chmod o-rwx @FILE@", QByteArray(), nullptr, 0644},
        ConfigCase{"WorldReadableCertificatePassword",
                   "[Velmor]\nurl=http://0.0.0.0:@PORT@\ncertificatePassword=hunter2\n",
                   "configuration file", Outcome::Warn, "(mode 0604)", "chmod o-rwx @FILE@",
                   QByteArray(), nullptr, 0604},
        ConfigCase{"GroupReadablePassword",
                   "[Velmor]\nurl=http://0.0.0.0:@PORT@\npassword=hunter2\n", "configuration file",
                   Outcome::Ok, "readable, UTF-8, 2 keys", "", QByteArray(), nullptr, 0640},
        ConfigCase{"WorldReadablePlaceholder",
                   "[Velmor]\nurl=http://0.0.0.0:@PORT@\npassword=CHANGE-ME\n",
                   "configuration file", Outcome::Ok, "readable, UTF-8, 2 keys", "", QByteArray(),
                   nullptr, 0644},
        ConfigCase{"WorldReadableSandboxPassword", Good, "configuration file", Outcome::Ok,
                   "readable, UTF-8, 5 keys", "", QByteArray(), nullptr, 0644},
        // The host name line says what the name gave, or that there was no name to resolve.
        ConfigCase{"AddressNeedsNoResolving", "[Velmor]\nurl=http://127.0.0.1:@PORT@\n",
                   "host name", Outcome::Ok, "127.0.0.1 is an IP address, nothing to resolve", ""},
        ConfigCase{"NameResolves", "[Velmor]\nurl=http://localhost:@PORT@\n", "host name",
                   Outcome::Ok, "localhost resolves to ", ""}));

// The installed configuration is read through a link in the host's pay-systems directory; the
// hints send the administrator to the file it leads to.
TEST_F(SetupCheckTest, HintsNameTheFileALinkLeadsTo)
{
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("etc"))));
    const QString target = path(QStringLiteral("etc/velmor.ini"));
    ASSERT_TRUE(writeFile(target, "[Velmor]\nurl=ftp://127.0.0.1/\nlogin=CHANGE-ME\n"));
    const QString link = path(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(target, link));
    const QVector<till::CheckResult> results = runCheck(link);
    for (const char *check : {"Velmor:url", "Velmor:login"}) {
        const till::CheckResult *result = find(results, QString::fromLatin1(check));
        ASSERT_TRUE(result) << check;
        EXPECT_THAT(result->hint.toStdString(),
                    HasSubstr("The file to edit: " + target.toStdString() + "."));
        EXPECT_THAT(result->hint.toStdString(), Not(HasSubstr("link.ini")));
    }
}

TEST_F(SetupCheckTest, MissingConfigurationFailsAndSkipsWhatDependsOnIt)
{
    const QVector<till::CheckResult> results = runCheck(path(QStringLiteral("missing.ini")));
    ASSERT_TRUE(find(results, QStringLiteral("configuration file")));
    EXPECT_EQ(find(results, QStringLiteral("configuration file"))->outcome, Outcome::Fail);
    for (const char *check : {"Velmor:url", "client certificate", "host name", "credentials"}) {
        const till::CheckResult *result = find(results, QString::fromLatin1(check));
        ASSERT_TRUE(result) << check;
        EXPECT_EQ(result->outcome, Outcome::Skipped) << check;
        EXPECT_THAT(result->detail.toStdString(), HasSubstr("configuration file"));
    }
    EXPECT_TRUE(till::SetupCheck::anyFailed(results));
}

// ---- The credentials against the sandbox ----

struct CredentialsCase
{
    const char *name;
    const char *password;
    Outcome outcome;
    const char *detail;
};

void PrintTo(const CredentialsCase &testCase, std::ostream *os)
{
    *os << testCase.name;
}

class SetupCheckCredentials : public SetupCheckTest,
                              public testing::WithParamInterface<CredentialsCase>
{
};

TEST_P(SetupCheckCredentials, OneStatusRequestAndNothingElse)
{
    sandbox::Sandbox::Options options;
    options.basePath = QStringLiteral("/merchant");
    startSandbox(options);
    writeConfig(QStringLiteral("[Velmor]\nurl=@URL@\nlogin=@LOGIN@\npassword=%1\n")
                    .arg(QString::fromUtf8(GetParam().password)));
    const QVector<till::CheckResult> results = runCheck();
    const till::CheckResult *result = find(results, QStringLiteral("credentials"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, GetParam().outcome) << result->toText().toStdString();
    EXPECT_THAT(result->detail.toStdString(), HasSubstr(GetParam().detail));

    const QList<sandbox::Sandbox::RecordedRequest> requests = m_sandbox->requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().method, QStringLiteral("GET"));
    EXPECT_TRUE(requests.first().path.startsWith(QLatin1String("/merchant/")));
    EXPECT_TRUE(requests.first().path.endsWith(QLatin1String("/info")));
    EXPECT_EQ(requests.first().headers.value(QStringLiteral("content-type")),
              QStringLiteral("application/json"));
    const QByteArray expected =
        "Basic " + (QByteArray("merchant:") + GetParam().password).toBase64();
    EXPECT_EQ(requests.first().headers.value(QStringLiteral("authorization")).toLatin1(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sandbox, SetupCheckCredentials,
    testing::Values(CredentialsCase{"Right", "secret", Outcome::Ok, "order_not_found"},
                    CredentialsCase{"Wrong", "hunter2", Outcome::Fail, "401"}));

TEST_F(SetupCheckTest, RefusedConnectionIsReportedWithTheTransportsMessage)
{
    startSandbox();
    writeConfig(QStringLiteral("[Velmor]\nurl=@URL@\n"));
    m_sandbox->stop();
    const QVector<till::CheckResult> results = runCheck();
    const till::CheckResult *connection = find(results, QStringLiteral("connection"));
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->outcome, Outcome::Fail);
    EXPECT_THAT(connection->detail.toStdString(), HasSubstr("restClientConnectionRefused"));
    // No connection told the address; the host name line never says "unknown" for it.
    EXPECT_THAT(find(results, QStringLiteral("host name"))->detail.toStdString(),
                Not(HasSubstr("unknown")));
    EXPECT_EQ(find(results, QStringLiteral("TLS"))->outcome, Outcome::Skipped);
    EXPECT_EQ(find(results, QStringLiteral("credentials"))->outcome, Outcome::Skipped);
}

// ---- TLS with certificates made at run time ----

class SetupCheckTls : public SetupCheckTest
{
protected:
    static void SetUpTestSuite()
    {
        certs = new TestCerts;
        ready =
            certs->createCa(QStringLiteral("main")) && certs->createCa(QStringLiteral("other")) &&
            certs->createServer(QStringLiteral("good"), QStringLiteral("main"),
                                {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}, false,
                                90) &&
            certs->createServer(QStringLiteral("short"), QStringLiteral("main"),
                                {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) &&
            certs->createServer(QStringLiteral("expired"), QStringLiteral("main"),
                                {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}, true) &&
            certs->createServer(QStringLiteral("untrusted"), QStringLiteral("other"),
                                {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}, false,
                                90) &&
            certs->createServer(QStringLiteral("elsewhere"), QStringLiteral("main"),
                                {QStringLiteral("other.example")}, false, 90) &&
            certs->createClient(QStringLiteral("client"), QStringLiteral("main"),
                                QStringLiteral("p12-pass"), 90) &&
            certs->createClient(QStringLiteral("shortclient"), QStringLiteral("main"),
                                QStringLiteral("p12-pass"));
        if (!ready)
            error = certs->errorString().toStdString();
    }
    static void TearDownTestSuite()
    {
        delete certs;
        certs = nullptr;
    }

    void SetUp() override
    {
        SetupCheckTest::SetUp();
        ASSERT_TRUE(ready) << error;
    }

    void startTls(const QString &server)
    {
        sandbox::Sandbox::Options options;
        options.certificateFile = certs->certPath(server);
        options.privateKeyFile = certs->keyPath(server);
        startSandbox(options);
    }

    static TestCerts *certs;
    static bool ready;
    static std::string error;
};

// A plain-http server on loopback as the common ones behave: whatever bytes come, a TLS
// ClientHello included, it answers 400 at once and closes. (cpp-httplib waits for a line
// ending that a ClientHello never brings, so the sandbox cannot stand in for one.)
class PlainHttpStandIn
{
public:
    ~PlainHttpStandIn()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            ::close(m_listener);
    }

    bool start()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
        return true;
    }

    quint16 port() const { return m_port; }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd listening{m_listener, POLLIN, 0};
            if (::poll(&listening, 1, 50) <= 0)
                continue;
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            pollfd incoming{client, POLLIN, 0};
            char bytes[4096];
            if (::poll(&incoming, 1, 2000) > 0 && ::recv(client, bytes, sizeof bytes, 0) > 0) {
                static const char answer[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n"
                                             "Connection: close\r\n\r\n";
                (void)::send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
            }
            ::close(client);
        }
    }

    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TestCerts *SetupCheckTls::certs = nullptr;
bool SetupCheckTls::ready = false;
std::string SetupCheckTls::error;

struct TlsCase
{
    const char *name;
    const char *server; // "": a plain-http server on the port the https address names
    Outcome outcome;
    const char *detail;
    const char *hint = "";
};

void PrintTo(const TlsCase &testCase, std::ostream *os)
{
    *os << testCase.name;
}

class SetupCheckServer : public SetupCheckTls, public testing::WithParamInterface<TlsCase>
{
};

TEST_P(SetupCheckServer, HandshakeWithVerification)
{
    PlainHttpStandIn plainHttp;
    QString port = QStringLiteral("@PORT@");
    if (*GetParam().server) {
        startTls(QString::fromLatin1(GetParam().server));
    } else {
        ASSERT_TRUE(plainHttp.start());
        port = QString::number(plainHttp.port());
    }
    writeConfig(QStringLiteral("[Velmor]\nurl=https://localhost:%1\nlogin=@LOGIN@\n"
                               "password=@PASSWORD@\n[Network]\ncaFile=%2\n")
                    .arg(port, certs->certPath(QStringLiteral("main"))));
    const QVector<till::CheckResult> results = runCheck();
    const till::CheckResult *tls = find(results, QStringLiteral("TLS"));
    ASSERT_TRUE(tls);
    EXPECT_EQ(tls->outcome, GetParam().outcome) << tls->toText().toStdString();
    EXPECT_THAT(tls->detail.toStdString(), HasSubstr(GetParam().detail));
    EXPECT_THAT(tls->hint.toStdString(), HasSubstr(GetParam().hint));
    EXPECT_EQ(find(results, QStringLiteral("connection"))->outcome, Outcome::Ok);
    // The credentials are only tried over a verified connection.
    EXPECT_EQ(find(results, QStringLiteral("credentials"))->outcome,
              GetParam().outcome == Outcome::Fail ? Outcome::Skipped : Outcome::Ok);
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, SetupCheckServer,
    testing::Values(TlsCase{"Trusted", "good", Outcome::Ok, "CN = localhost"},
                    TlsCase{"ExpiresSoon", "short", Outcome::Warn, "expires within 30 days"},
                    TlsCase{"Expired", "expired", Outcome::Fail, "restClientTlsExpired"},
                    TlsCase{"Untrusted", "untrusted", Outcome::Fail, "restClientTlsUntrusted"},
                    TlsCase{"OtherHost", "elsewhere", Outcome::Fail, "restClientTlsHostMismatch",
                            "Network:caFile"},
                    TlsCase{"PlainHttpPort", "", Outcome::Fail, "restClientNotTls",
                            "that port answers plain http"}));

// The client certificate as the service takes it: its own hint for each way it goes wrong.
struct ClientCertificateCase
{
    const char *name;
    const char *requiredCa; // the CA the service wants client certificates from
    const char *password;
    const char *check;
    const char *hint; // the refusal's hint differs as the service closes with an alert or not
};

void PrintTo(const ClientCertificateCase &testCase, std::ostream *os)
{
    *os << testCase.name;
}

class SetupCheckClientCertificate : public SetupCheckTls,
                                    public testing::WithParamInterface<ClientCertificateCase>
{
};

TEST_P(SetupCheckClientCertificate, FailureNamesItsRemedy)
{
    sandbox::Sandbox::Options options;
    options.certificateFile = certs->certPath(QStringLiteral("good"));
    options.privateKeyFile = certs->keyPath(QStringLiteral("good"));
    options.clientCaFile = certs->certPath(QString::fromLatin1(GetParam().requiredCa));
    startSandbox(options);
    writeConfig(QStringLiteral("[Velmor]\nurl=https://localhost:@PORT@\nlogin=@LOGIN@\n"
                               "password=@PASSWORD@\ncertificatePath=%1\ncertificatePassword=%2\n"
                               "[Network]\ncaFile=%3\n")
                    .arg(certs->path(QStringLiteral("client.p12")),
                         QString::fromLatin1(GetParam().password),
                         certs->certPath(QStringLiteral("main"))));
    const QVector<till::CheckResult> results = runCheck();
    const till::CheckResult *result = find(results, QString::fromLatin1(GetParam().check));
    ASSERT_TRUE(result) << everything(results).toStdString();
    EXPECT_EQ(result->outcome, Outcome::Fail) << everything(results).toStdString();
    EXPECT_THAT(result->hint.toStdString(), HasSubstr(GetParam().hint));
    EXPECT_THAT(everything(results).toStdString(), Not(HasSubstr("firewall")));
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, SetupCheckClientCertificate,
    testing::Values(ClientCertificateCase{"RefusedByTheService", "other", "p12-pass", "credentials",
                                          "Velmor:certificatePath"},
                    ClientCertificateCase{"WrongPassword", "main", "wrong", "TLS",
                                          "check Velmor:certificatePassword"}));

struct FileCase
{
    const char *name;
    const char *ini; // @CERTS@ stands for the certificates' directory
    const char *check;
    Outcome outcome;
    const char *detail;
    const char *hint = ""; // part of the hint; @FILE@: the configuration file
};

void PrintTo(const FileCase &testCase, std::ostream *os)
{
    *os << testCase.name;
}

class SetupCheckFiles : public SetupCheckTls, public testing::WithParamInterface<FileCase>
{
};

TEST_P(SetupCheckFiles, OpensWhatIsConfigured)
{
    ASSERT_TRUE(writeFile(path(QStringLiteral("empty.pem")), "no certificate here\n"));
    ASSERT_TRUE(writeFile(path(QStringLiteral("garbage.p12")), "not a PKCS#12 file"));
    writeConfig(QString::fromUtf8(GetParam().ini)
                    .replace(QStringLiteral("@CERTS@"), certs->path(QString()))
                    .replace(QStringLiteral("@URL@"), QStringLiteral("http:///")));
    const QVector<till::CheckResult> results = runCheck();
    const till::CheckResult *result = find(results, QString::fromLatin1(GetParam().check));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, GetParam().outcome) << result->toText().toStdString();
    EXPECT_THAT(result->detail.toStdString(), HasSubstr(GetParam().detail));
    EXPECT_THAT(result->hint.toStdString(),
                HasSubstr(QString::fromUtf8(GetParam().hint)
                              .replace(QStringLiteral("@FILE@"), path(QStringLiteral("velmor.ini")))
                              .toStdString()));
    EXPECT_THAT(everything(results).toStdString(), Not(HasSubstr("p12-pass")));
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, SetupCheckFiles,
    testing::Values(
        FileCase{"ClientGood",
                 "[Velmor]\ncertificatePath=@CERTS@/client.p12\ncertificatePassword=p12-pass\n",
                 "client certificate", Outcome::Ok, "CN=client"},
        FileCase{"ClientExpiresSoon",
                 "[Velmor]\ncertificatePath=@CERTS@/shortclient.p12\n"
                 "certificatePassword=p12-pass\n",
                 "client certificate", Outcome::Warn, "expires within 30 days"},
        FileCase{"ClientWrongPassword",
                 "[Velmor]\ncertificatePath=@CERTS@/client.p12\ncertificatePassword=wrong\n",
                 "client certificate", Outcome::Fail, "does not open",
                 "check Velmor:certificatePassword and that the file is the till's certificate. "
                 "The file to edit: @FILE@."},
        FileCase{"ClientNotPkcs12", "[Velmor]\ncertificatePath=@DIR@/garbage.p12\n",
                 "client certificate", Outcome::Fail, "not a PKCS#12 file",
                 "The file to edit: @FILE@."},
        FileCase{"ClientMissing", "[Velmor]\ncertificatePath=@DIR@/missing.p12\n",
                 "client certificate", Outcome::Fail, "cannot be read"},
        FileCase{"CaGood", "[Network]\ncaFile=@CERTS@/main.crt\n", "CA file", Outcome::Ok,
                 "1 certificates"},
        FileCase{"CaEmpty", "[Network]\ncaFile=@DIR@/empty.pem\n", "CA file", Outcome::Fail,
                 "holds no PEM certificate", "The file to edit: @FILE@."},
        FileCase{"CaMissing", "[Network]\ncaFile=@DIR@/missing.pem\n", "CA file", Outcome::Fail,
                 "cannot be read",
                 "point Network:caFile at a readable PEM file with the "
                 "service's CA. The file to edit: @FILE@."}));

// ---- The queue, opened read-only ----

enum class QueueState { Missing, NoDirectory, Fresh, Old, NotADatabase, NotAQueue };

struct QueueCase
{
    const char *name;
    QueueState state;
    Outcome outcome;
    const char *detail;
    const char *hint;
};

void PrintTo(const QueueCase &testCase, std::ostream *os)
{
    *os << testCase.name;
}

class SetupCheckQueue : public SetupCheckTest, public testing::WithParamInterface<QueueCase>
{
};

TEST_P(SetupCheckQueue, ReadsWithoutChanging)
{
    const QString queue =
        path(GetParam().state == QueueState::NoDirectory ? QStringLiteral("gone/queue.sqlite")
                                                         : QStringLiteral("queue.sqlite"));
    m_queueFile = queue;
    switch (GetParam().state) {
    case QueueState::Missing:
    case QueueState::NoDirectory:
        break;
    case QueueState::Fresh:
    case QueueState::Old: {
        {
            DBQueueBroker broker(queue);
            ASSERT_TRUE(broker.addMessage(QStringLiteral("processing"),
                                          QJsonObject{{QStringLiteral("id"), 1}}, QString()));
            ASSERT_TRUE(broker.addMessage(QStringLiteral("processing"),
                                          QJsonObject{{QStringLiteral("id"), 2}}, QString()));
        }
        if (GetParam().state == QueueState::Old) {
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open(queue.toUtf8().constData(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db,
                                   "UPDATE messages SET added = '2020-01-01T00:00:00.000Z' "
                                   "WHERE id = 1",
                                   nullptr, nullptr, nullptr),
                      SQLITE_OK);
            sqlite3_close(db);
        }
        break;
    }
    case QueueState::NotADatabase:
        ASSERT_TRUE(writeFile(queue, QByteArray(4096, 'x')));
        break;
    case QueueState::NotAQueue: {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(queue.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, "CREATE TABLE other (x)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        break;
    }
    }
    const QByteArray before = fileHash(queue);

    writeConfig(QStringLiteral("[Velmor]\nurl=http:///\n"));
    const QVector<till::CheckResult> results = runCheck();
    const till::CheckResult *result = find(results, QStringLiteral("queue"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, GetParam().outcome) << result->toText().toStdString();
    EXPECT_THAT(result->detail.toStdString(), HasSubstr(GetParam().detail));
    EXPECT_THAT(result->hint.toStdString(), HasSubstr(GetParam().hint));
    EXPECT_EQ(QFile::exists(queue), GetParam().state != QueueState::Missing &&
                                        GetParam().state != QueueState::NoDirectory);
    EXPECT_EQ(fileHash(queue), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SetupCheckQueue,
    testing::Values(QueueCase{"Missing", QueueState::Missing, Outcome::Ok, "no queue yet", ""},
                    QueueCase{"NoDirectory", QueueState::NoDirectory, Outcome::Fail,
                              "does not exist, so a cancellation or refund without answer "
                              "cannot be queued",
                              "writable for the till's user"},
                    QueueCase{"Fresh", QueueState::Fresh, Outcome::Ok, "2 messages waiting", ""},
                    QueueCase{"Old", QueueState::Old, Outcome::Warn, "days", "till replay"},
                    QueueCase{"NotADatabase", QueueState::NotADatabase, Outcome::Fail,
                              "not a database", "copy"},
                    QueueCase{"NotAQueue", QueueState::NotAQueue, Outcome::Fail, "no such table",
                              "copy"}));

// ---- The journal, opened read-only ----

// An entry written by a till whose process has ended: its owner holds no lock.
const char *const DeadSale = "INSERT INTO entries (kind, order_id, amount, owner, state, recorded,"
                             " queue_message) VALUES ('sale', 'dead-order', 150000, 'abc', 'open',"
                             " '2026-12-01T10:00:00.000Z', '{}')";

enum class JournalState { Missing, NoDirectory, Live, Dead, NotADatabase };

struct JournalCase
{
    const char *name;
    JournalState state;
    Outcome outcome;
    const char *detail;
    const char *hint;
};

void PrintTo(const JournalCase &testCase, std::ostream *os)
{
    *os << testCase.name;
}

class SetupCheckJournal : public SetupCheckTest, public testing::WithParamInterface<JournalCase>
{
};

TEST_P(SetupCheckJournal, ReadsWithoutChanging)
{
    const JournalState state = GetParam().state;
    m_journalFile = path(state == JournalState::NoDirectory ? QStringLiteral("gone/journal.sqlite")
                                                            : QStringLiteral("journal.sqlite"));
    // A till that runs while the check looks: its open sale is in flight, not dead.
    velmor::Journal running;
    if (state == JournalState::Live || state == JournalState::Dead) {
        ASSERT_TRUE(running.open(m_journalFile));
        ASSERT_GT(running.recordSale(QStringLiteral("live-order"), 100,
                                     QJsonObject{{QStringLiteral("orderId"), 1}}),
                  0);
    }
    if (state == JournalState::Dead) {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(m_journalFile.toUtf8().constData(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, DeadSale, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    if (state == JournalState::NotADatabase) {
        ASSERT_TRUE(writeFile(m_journalFile, QByteArray(4096, 'x')));
    }
    const QByteArray before = fileHash(m_journalFile);
    const QByteArray ownersBefore = fileHash(m_journalFile + QStringLiteral(".owners"));

    writeConfig(QStringLiteral("[Velmor]\nurl=http:///\n"));
    const QVector<till::CheckResult> results = runCheck();
    const till::CheckResult *result = find(results, QStringLiteral("journal"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, GetParam().outcome) << result->toText().toStdString();
    EXPECT_THAT(result->detail.toStdString(), HasSubstr(GetParam().detail));
    EXPECT_THAT(result->hint.toStdString(), HasSubstr(GetParam().hint));
    EXPECT_THAT(result->detail.toStdString(), Not(HasSubstr("live-order")));
    EXPECT_EQ(QFile::exists(m_journalFile),
              state != JournalState::Missing && state != JournalState::NoDirectory);
    EXPECT_EQ(fileHash(m_journalFile), before);
    EXPECT_EQ(fileHash(m_journalFile + QStringLiteral(".owners")), ownersBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SetupCheckJournal,
    testing::Values(
        JournalCase{"Missing", JournalState::Missing, Outcome::Ok, "no journal yet", ""},
        JournalCase{"NoDirectory", JournalState::NoDirectory, Outcome::Fail,
                    "does not exist, so the plug-in refuses every sale and refund",
                    "writable for the till's user"},
        JournalCase{"Live", JournalState::Live, Outcome::Ok, "1 entries without an outcome", ""},
        JournalCase{"Dead", JournalState::Dead, Outcome::Warn,
                    "1 entries left without an outcome by a till or host that ended, the oldest "
                    "from 2026-12-01 10:00 UTC: sale dead-order",
                    "till replay"},
        JournalCase{"NotADatabase", JournalState::NotADatabase, Outcome::Fail, "damaged",
                    "sets a damaged journal aside"}));

// ---- The plug-in ----

struct PluginCase
{
    const char *name;
    const char *file; // @PLUGIN@: the real one; otherwise a file of the test's directory
    Outcome outcome;
    const char *detail;
};

void PrintTo(const PluginCase &testCase, std::ostream *os)
{
    *os << testCase.name;
}

class SetupCheckPlugin : public SetupCheckTest, public testing::WithParamInterface<PluginCase>
{
};

TEST_P(SetupCheckPlugin, LoadsAndNamesItself)
{
    ASSERT_TRUE(writeFile(path(QStringLiteral("notaplugin.so")), "not a shared library"));
    const QString file = QString::fromLatin1(GetParam().file);
    m_pluginFile =
        file == QLatin1String("@PLUGIN@") ? QStringLiteral(VELMOR_PLUGIN_PATH) : path(file);
    writeConfig(QStringLiteral("[Velmor]\nurl=http:///\n"));
    const QVector<till::CheckResult> results = runCheck();
    const till::CheckResult *result = find(results, QStringLiteral("plug-in"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->outcome, GetParam().outcome) << result->toText().toStdString();
    EXPECT_THAT(result->detail.toStdString(), HasSubstr(GetParam().detail));
}

INSTANTIATE_TEST_SUITE_P(
    Libraries, SetupCheckPlugin,
    testing::Values(PluginCase{"Real", "@PLUGIN@", Outcome::Ok, "IID Velmor"},
                    PluginCase{"Missing", "missing.so", Outcome::Fail, "no such file"},
                    PluginCase{"NotALibrary", "notaplugin.so", Outcome::Fail, "cannot be loaded"}));

// ---- The command line and the whole command ----

struct ParseCase
{
    const char *name;
    QStringList arguments;
    bool ok;
    bool json;
};

void PrintTo(const ParseCase &testCase, std::ostream *os)
{
    *os << testCase.name;
}

class SetupCheckCommandLine : public testing::TestWithParam<ParseCase>
{
};

TEST_P(SetupCheckCommandLine, TakesJsonAsAFlag)
{
    till::CommandLine commandLine;
    const Result<> parsed = commandLine.parse(GetParam().arguments);
    EXPECT_EQ(parsed.ok(), GetParam().ok) << parsed.error().toStdString();
    if (GetParam().ok) {
        EXPECT_EQ(commandLine.command(), QStringLiteral("check"));
        EXPECT_EQ(commandLine.isSet(QStringLiteral("json")), GetParam().json);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SetupCheckCommandLine,
    testing::Values(
        ParseCase{"Plain", {QStringLiteral("check")}, true, false},
        ParseCase{"JsonAfter", {QStringLiteral("check"), QStringLiteral("--json")}, true, true},
        ParseCase{"JsonBefore", {QStringLiteral("--json"), QStringLiteral("check")}, true, true},
        ParseCase{"JsonWithConfig",
                  {QStringLiteral("--json"), QStringLiteral("--config"), QStringLiteral("a.ini"),
                   QStringLiteral("check")},
                  true,
                  true},
        ParseCase{
            "JsonWithValue", {QStringLiteral("check"), QStringLiteral("--json=yes")}, false, false},
        ParseCase{
            "JsonElsewhere", {QStringLiteral("queue"), QStringLiteral("--json")}, false, false},
        ParseCase{"Unknown", {QStringLiteral("check"), QStringLiteral("--fast")}, false, false}));

struct TillRun
{
    int exitCode = -1;
    QStringList lines;
    QString err;
};

class SetupCheckCommand : public SetupCheckTest
{
protected:
    TillRun till(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(m_dir.path());
        process.start(QStringLiteral(VELMOR_TILL_PATH), arguments);
        TillRun run;
        if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished(10000);
            return run;
        }
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        run.lines = QString::fromUtf8(process.readAllStandardOutput())
                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        run.err = QString::fromUtf8(process.readAllStandardError());
        return run;
    }

    // The example configuration of the repository, pointed at this test's sandbox.
    void writeExampleConfig()
    {
        QFile example(QStringLiteral(VELMOR_SOURCE_DIR "/velmor.ini"));
        ASSERT_TRUE(example.open(QIODevice::ReadOnly));
        QByteArray text = example.readAll();
        ASSERT_TRUE(text.contains("url=http://127.0.0.1:8080"));
        text.replace("url=http://127.0.0.1:8080", "url=" + m_sandbox->baseUrl().toUtf8());
        ASSERT_TRUE(writeFile(path(QStringLiteral("velmor.ini")), text));
    }
};

TEST_F(SetupCheckCommand, ExampleConfigurationIsAllOk)
{
    startSandbox();
    writeExampleConfig();
    const TillRun run = till(
        {QStringLiteral("--config"), path(QStringLiteral("velmor.ini")), QStringLiteral("check")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_GE(run.lines.size(), 16);
    for (const QString &line : run.lines)
        EXPECT_TRUE(line.startsWith(QLatin1String("ok "))) << line.toStdString();
    EXPECT_THAT(run.lines.join(QLatin1Char('\n')).toStdString(), Not(HasSubstr("secret")));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("till-queue.sqlite"))));
}

TEST_F(SetupCheckCommand, JsonLinesCarryEveryField)
{
    startSandbox();
    writeExampleConfig();
    const TillRun run = till({QStringLiteral("check"), QStringLiteral("--json"),
                              QStringLiteral("--config"), path(QStringLiteral("velmor.ini"))});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_FALSE(run.lines.isEmpty());
    for (const QString &line : run.lines) {
        const QJsonObject object = QJsonDocument::fromJson(line.toUtf8()).object();
        EXPECT_EQ(object.keys(), (QStringList{QStringLiteral("check"), QStringLiteral("detail"),
                                              QStringLiteral("hint"), QStringLiteral("result")}))
            << line.toStdString();
        EXPECT_EQ(object.value(QStringLiteral("result")).toString(), QStringLiteral("ok"));
    }
}

TEST_F(SetupCheckCommand, WrongPasswordExitsWithOne)
{
    startSandbox();
    writeConfig(QStringLiteral("[Velmor]\nurl=@URL@\nlogin=@LOGIN@\npassword=hunter2\n"));
    const TillRun run = till(
        {QStringLiteral("--config"), path(QStringLiteral("velmor.ini")), QStringLiteral("check")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_THAT(run.lines.join(QLatin1Char('\n')).toStdString(),
                HasSubstr("fail    credentials: refused"));
    EXPECT_THAT(run.lines.join(QLatin1Char('\n')).toStdString(),
                HasSubstr("-> check Velmor:login"));
    EXPECT_THAT(run.lines.join(QLatin1Char('\n')).toStdString(), Not(HasSubstr("hunter2")));
}

// The transport's own words reach the check's lines in the till's language, as a sale's do.
TEST_F(SetupCheckCommand, TransportMessagesInTheTillsLanguage)
{
    startSandbox();
    writeConfig(QStringLiteral("[Velmor]\nurl=@URL@\n"));
    m_sandbox->stop();
    const struct
    {
        const char *language;
        const char *shown;
    } languages[] = {{"en", "The server is unreachable: connection refused"},
                     {"ru", "Сервер недоступен: соединение отклонено"}};
    for (const auto &language : languages) {
        const TillRun run = till({QStringLiteral("--lang"), QString::fromLatin1(language.language),
                                  QStringLiteral("--config"), path(QStringLiteral("velmor.ini")),
                                  QStringLiteral("check")});
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        EXPECT_THAT(run.lines.join(QLatin1Char('\n')).toStdString(),
                    HasSubstr(std::string("fail    connection: ") + "127.0.0.1 port " +
                              std::to_string(m_sandbox->port()) + ": " + language.shown +
                              " (restClientConnectionRefused)"))
            << language.language;
    }
}

TEST_F(SetupCheckCommand, UnusableArgumentsExitWithTwo)
{
    for (const QStringList &arguments :
         {QStringList{QStringLiteral("check"), QStringLiteral("--json=yes")},
          QStringList{QStringLiteral("check"), QStringLiteral("--queue=")},
          QStringList{QStringLiteral("check"), QStringLiteral("extra")}}) {
        const TillRun run = till(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(run.lines.isEmpty());
        EXPECT_TRUE(run.err.startsWith(QLatin1String("till: "))) << run.err.toStdString();
    }
}

// What the service says reaches the text lines; none of it may start a line or redraw one.
TEST(CheckResultText, ServiceTextCannotForgeALine)
{
    const struct
    {
        QString detail;
        const char *shown;
    } cases[] = {
        {QStringLiteral("refused\nok      credentials: accepted"),
         "refused\\nok      credentials: accepted"},
        {QStringLiteral("a\rb\tc"), "a\\rb\\tc"},
        {QStringLiteral("red \x1b[32mok"), "red \\u001b[32mok"},
        {QStringLiteral("x") + QChar(0x202e) + QStringLiteral("y"), "x\\u202ey"},
        {QStringLiteral("Сервер: плохо"), "Сервер: плохо"},
    };
    for (const auto &testCase : cases) {
        till::CheckResult result{QStringLiteral("credentials"), Outcome::Fail, testCase.detail,
                                 QStringLiteral("hint\n")};
        const std::string line = result.toText().toStdString();
        EXPECT_THAT(line, HasSubstr(testCase.shown));
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
    }
}

TEST_F(SetupCheckCommand, ShippedConfigurationIsNotSetUpYet)
{
    const TillRun run =
        till({QStringLiteral("--config"), QStringLiteral(VELMOR_SOURCE_DIR "/packaging/velmor.ini"),
              QStringLiteral("check")});
    EXPECT_EQ(run.exitCode, 1);
    const std::string text = run.lines.join(QLatin1Char('\n')).toStdString();
    for (const char *line : {"fail    Velmor:url: https://merchant.invalid/api is a placeholder",
                             "fail    Velmor:login: still the shipped placeholder",
                             "fail    Velmor:password: still the shipped placeholder"})
        EXPECT_THAT(text, HasSubstr(line));
}

TEST_F(SetupCheckCommand, WithoutConfigChecksTheFileASaleReads)
{
    const TillRun run = till({QStringLiteral("check"), QStringLiteral("--json")});
    ASSERT_FALSE(run.lines.isEmpty()) << run.err.toStdString();
    const QJsonObject first = QJsonDocument::fromJson(run.lines.first().toUtf8()).object();
    EXPECT_EQ(first.value(QStringLiteral("check")).toString(),
              QStringLiteral("configuration file"));
    // Whatever this machine has installed there, the check names that file.
    EXPECT_THAT(first.value(QStringLiteral("detail")).toString().toStdString(),
                HasSubstr(till::HostEnvironment::installedConfigPath().toStdString()));
}

// The text exposition format as Prometheus reads it, strictly: HELP and TYPE before a family's
// samples, names and labels as the format spells them, one sample per series, numeric values.
// Returns the samples by series ("name{labels}"), or an error.
QMap<QString, double> parseExposition(const QString &text, QString *error)
{
    static const QRegularExpression Help(
        QStringLiteral("^# HELP ([a-zA-Z_:][a-zA-Z0-9_:]*) \\S.*$"));
    static const QRegularExpression Type(
        QStringLiteral("^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (gauge|counter|untyped)$"));
    static const QRegularExpression Sample(QStringLiteral(
        "^([a-zA-Z_:][a-zA-Z0-9_:]*)(\\{[a-zA-Z_][a-zA-Z0-9_]*=\"(?:[^\"\\\\\\n]|\\\\[\\\\\"n])*\""
        "(?:,[a-zA-Z_][a-zA-Z0-9_]*=\"(?:[^\"\\\\\\n]|\\\\[\\\\\"n])*\")*\\})? (\\S+)$"));
    QMap<QString, double> samples;
    QSet<QString> typed;
    if (!text.endsWith(QLatin1Char('\n')))
        *error = QStringLiteral("no line break at the end");
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i + 1 < lines.size() && error->isEmpty(); ++i) {
        const QString &line = lines.at(i);
        QRegularExpressionMatch match;
        if ((match = Help.match(line)).hasMatch())
            continue;
        if ((match = Type.match(line)).hasMatch()) {
            if (typed.contains(match.captured(1)))
                *error = QStringLiteral("family typed twice: ") + line;
            typed.insert(match.captured(1));
            continue;
        }
        match = Sample.match(line);
        bool numeric = false;
        if (match.hasMatch())
            match.captured(3).toDouble(&numeric);
        if (!match.hasMatch() || !numeric)
            *error = QStringLiteral("not exposition text: ") + line;
        else if (!typed.contains(match.captured(1)))
            *error = QStringLiteral("sample before its TYPE: ") + line;
        else if (samples.contains(match.captured(1) + match.captured(2)))
            *error = QStringLiteral("series given twice: ") + line;
        else
            samples.insert(match.captured(1) + match.captured(2), match.captured(3).toDouble());
    }
    return samples;
}

TEST_F(SetupCheckCommand, MetricsAreExpositionTextWrittenWhole)
{
    startSandbox();
    writeExampleConfig();
    {
        DBQueueBroker broker(path(QStringLiteral("metrics-queue.sqlite")));
        qint64 id = 0;
        ASSERT_TRUE(broker.addMessage(QStringLiteral("processing"),
                                      QJsonObject{{QStringLiteral("orderId"), 1}}, QString(), &id));
        ASSERT_TRUE(broker.addMessage(QStringLiteral("processing"),
                                      QJsonObject{{QStringLiteral("orderId"), 2}}, QString()));
        ASSERT_TRUE(broker.recordAttempt(id) && broker.recordAttempt(id));
    }
    {
        // The till's journal in its working directory: a sale left open by a till that ended,
        // and one handed to the queue.
        velmor::Journal journal;
        ASSERT_TRUE(journal.open(path(QStringLiteral("journal.sqlite"))));
        const qint64 refund = journal.recordRefund(QStringLiteral("o-2"), QStringLiteral("r-1"),
                                                   100, QJsonObject(), QJsonObject());
        ASSERT_TRUE(journal.markAnswered(refund, velmor::Journal::Outcome::Unknown, 6, QString()));
        ASSERT_TRUE(journal.markReversedQueued(refund));
        // A whole cancellation the replay keeps: the service showed no refunds to go by.
        ASSERT_TRUE(
            journal.markHeld(QStringLiteral("o-4"), QString(), velmor::Journal::Hold::Exceeding));
    }
    {
        sqlite3 *db = nullptr;
        ASSERT_EQ(sqlite3_open(path(QStringLiteral("journal.sqlite")).toUtf8().constData(), &db),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, DeadSale, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const QString textFile = path(QStringLiteral("velmor.prom"));
    const TillRun run =
        till({QStringLiteral("--config"), path(QStringLiteral("velmor.ini")),
              QStringLiteral("--queue"), path(QStringLiteral("metrics-queue.sqlite")),
              QStringLiteral("metrics"), QStringLiteral("--textfile"), textFile});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.lines.isEmpty());
    QFile file(textFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The collector reads it as a user of its own.
    EXPECT_TRUE(file.permissions() & QFileDevice::ReadOther);
    QString error;
    const QMap<QString, double> samples =
        parseExposition(QString::fromUtf8(file.readAll()), &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(samples.value(QStringLiteral("velmor_queue_messages"), -1), 2);
    EXPECT_EQ(samples.value(QStringLiteral("velmor_queue_most_attempts"), -1), 2);
    EXPECT_EQ(samples.value(QStringLiteral("velmor_queue_readable"), -1), 1);
    EXPECT_GE(samples.value(QStringLiteral("velmor_queue_oldest_age_seconds"), -1), 0);
    EXPECT_EQ(samples.value(QStringLiteral("velmor_journal_readable"), -1), 1);
    EXPECT_EQ(samples.value(QStringLiteral("velmor_journal_open_entries"), -1), 1);
    EXPECT_EQ(samples.value(QStringLiteral("velmor_journal_reversals_queued"), -1), 1);
    EXPECT_GE(samples.value(QStringLiteral("velmor_journal_oldest_reversal_age_seconds"), -1), 0);
    EXPECT_EQ(samples.value(QStringLiteral("velmor_queue_held_messages{reason=\"exceeding\"}"), -1),
              1);
    EXPECT_EQ(
        samples.value(QStringLiteral("velmor_queue_held_messages{reason=\"order_not_found\"}"), -1),
        0);
    EXPECT_EQ(
        samples.value(QStringLiteral("velmor_check_result{check=\"journal\",result=\"warn\"}"), -1),
        1);
    EXPECT_EQ(samples.value(
                  QStringLiteral("velmor_check_result{check=\"credentials\",result=\"ok\"}"), -1),
              1);
    EXPECT_EQ(samples.value(
                  QStringLiteral("velmor_check_result{check=\"credentials\",result=\"fail\"}"), -1),
              0);
    EXPECT_EQ(
        samples.value(QStringLiteral("velmor_plugin_info{version=\"" VELMOR_VERSION "\"}"), -1), 1);

    // On standard output the same text, and no leftover beside the file.
    const TillRun printed = till({QStringLiteral("--config"), path(QStringLiteral("velmor.ini")),
                                  QStringLiteral("metrics")});
    EXPECT_EQ(printed.exitCode, 0);
    parseExposition(printed.lines.join(QLatin1Char('\n')) + QLatin1Char('\n'), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(QDir(m_dir.path()).entryList({QStringLiteral("velmor.prom*")}, QDir::Files),
              QStringList{QStringLiteral("velmor.prom")});
}

TEST_F(SetupCheckCommand, HelpNamesTheCommand)
{
    const TillRun overview = till({QStringLiteral("--help")});
    EXPECT_THAT(overview.lines.join(QLatin1Char('\n')).toStdString(), HasSubstr("check"));
    const TillRun help = till({QStringLiteral("check"), QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_THAT(help.lines.join(QLatin1Char('\n')).toStdString(),
                HasSubstr("Usage: till [global options] check [--json]"));
}

} // namespace
