// `till check`: every configuration fault, the certificates, the service over loopback (plain
// and TLS with certificates made at run time), the credentials against the sandbox, the queue
// in a real SQLite file and the plug-in, each through SetupCheck in this process; then the
// whole command through the till binary.

#include <dbqueuebroker.h>
#include <sandbox/sandbox.h>
#include <till/check/checkresult.h>
#include <till/check/setupcheck.h>
#include <till/commandline.h>

#include "testcerts.h"

#include <gmock/gmock.h>

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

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
        settings.queueFile = path(QStringLiteral("queue.sqlite"));
        settings.pluginFile = m_pluginFile;
        return till::SetupCheck(settings).run();
    }

    QTemporaryDir m_dir;
    QScopedPointer<sandbox::Sandbox> m_sandbox;
    QString m_pluginFile = QStringLiteral(VELMOR_PLUGIN_PATH);
};

// ---- One row per configuration fault ----

struct ConfigCase
{
    const char *name;
    QByteArray ini; // @URL@ etc. as in writeConfig
    const char *check;
    Outcome outcome;
    const char *detail;                // part of the detail
    const char *hint;                  // part of the hint; "" for none
    QByteArray rawTail = QByteArray(); // appended to the file as bytes, past any text handling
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
    const QVector<till::CheckResult> results = runCheck();
    const till::CheckResult *result = find(results, QString::fromUtf8(GetParam().check));
    ASSERT_TRUE(result) << everything(results).toStdString();
    EXPECT_EQ(result->outcome, GetParam().outcome) << result->toText().toStdString();
    EXPECT_THAT(result->detail.toStdString(), HasSubstr(GetParam().detail));
    EXPECT_THAT(result->hint.toStdString(), HasSubstr(GetParam().hint));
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
        ConfigCase{"Defaults", "", "Velmor:url", Outcome::Ok, "http://localhost (default)", ""},
        ConfigCase{"CertificatePathShown", Good + "[Velmor]\ncertificatePath=@DIR@/none.p12\n",
                   "Velmor:certificatePath", Outcome::Ok, "none.p12", ""}));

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

TestCerts *SetupCheckTls::certs = nullptr;
bool SetupCheckTls::ready = false;
std::string SetupCheckTls::error;

struct TlsCase
{
    const char *name;
    const char *server;
    Outcome outcome;
    const char *detail;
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
    startTls(QString::fromLatin1(GetParam().server));
    writeConfig(QStringLiteral("[Velmor]\nurl=https://localhost:@PORT@\nlogin=@LOGIN@\n"
                               "password=@PASSWORD@\n[Network]\ncaFile=%1\n")
                    .arg(certs->certPath(QStringLiteral("main"))));
    const QVector<till::CheckResult> results = runCheck();
    const till::CheckResult *tls = find(results, QStringLiteral("TLS"));
    ASSERT_TRUE(tls);
    EXPECT_EQ(tls->outcome, GetParam().outcome) << tls->toText().toStdString();
    EXPECT_THAT(tls->detail.toStdString(), HasSubstr(GetParam().detail));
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
                    TlsCase{"OtherHost", "elsewhere", Outcome::Fail, "restClientTlsHostMismatch"}));

struct FileCase
{
    const char *name;
    const char *ini; // @CERTS@ stands for the certificates' directory
    const char *check;
    Outcome outcome;
    const char *detail;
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
                 "client certificate", Outcome::Fail, "does not open"},
        FileCase{"ClientNotPkcs12", "[Velmor]\ncertificatePath=@DIR@/garbage.p12\n",
                 "client certificate", Outcome::Fail, "not a PKCS#12 file"},
        FileCase{"ClientMissing", "[Velmor]\ncertificatePath=@DIR@/missing.p12\n",
                 "client certificate", Outcome::Fail, "cannot be read"},
        FileCase{"CaGood", "[Network]\ncaFile=@CERTS@/main.crt\n", "CA file", Outcome::Ok,
                 "1 certificates"},
        FileCase{"CaEmpty", "[Network]\ncaFile=@DIR@/empty.pem\n", "CA file", Outcome::Fail,
                 "holds no PEM certificate"},
        FileCase{"CaMissing", "[Network]\ncaFile=@DIR@/missing.pem\n", "CA file", Outcome::Fail,
                 "cannot be read"}));

// ---- The queue, opened read-only ----

enum class QueueState { Missing, Fresh, Old, NotADatabase, NotAQueue };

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
    const QString queue = path(QStringLiteral("queue.sqlite"));
    switch (GetParam().state) {
    case QueueState::Missing:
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
    EXPECT_EQ(QFile::exists(queue), GetParam().state != QueueState::Missing);
    EXPECT_EQ(fileHash(queue), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SetupCheckQueue,
    testing::Values(QueueCase{"Missing", QueueState::Missing, Outcome::Ok, "no queue yet", ""},
                    QueueCase{"Fresh", QueueState::Fresh, Outcome::Ok, "2 messages waiting", ""},
                    QueueCase{"Old", QueueState::Old, Outcome::Warn, "days", "till replay"},
                    QueueCase{"NotADatabase", QueueState::NotADatabase, Outcome::Fail,
                              "not a database", "copy"},
                    QueueCase{"NotAQueue", QueueState::NotAQueue, Outcome::Fail, "no such table",
                              "copy"}));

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
    EXPECT_EQ(commandLine.parse(GetParam().arguments), GetParam().ok)
        << commandLine.errorString().toStdString();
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
