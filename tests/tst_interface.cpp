#include "faketransport.h"
#include "hostfixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThread>
#include <config.h>
#include <dbqueuebroker.h>
#include <mockfactory.h>
#include <session.h>
#include <singleton.h>
#include <velmor/interface.h>
#include <velmor/messages.h>
#include <velmor/requestbodies.h>
#include <velmor/secretmask.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <curl/curl.h>

#include <future>
#include <memory>

using velmor::RequestResult;

namespace {

class TestClient : public velmor::Interface
{
public:
    using velmor::Interface::credentials;
    using velmor::Interface::currentId;
    using velmor::Interface::infoRequestInterval;
    using velmor::Interface::orderCanceled;
    using velmor::Interface::request;
    using velmor::Interface::timeout;
    using velmor::Interface::unknownOrderLimit;
    using velmor::Interface::url;

    // An exchange id known in advance, so that an answer can name it.
    QString createId() const override
    {
        return fixedId.isEmpty() ? velmor::Interface::createId() : fixedId;
    }
    QString fixedId;
};

QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

class InterfaceTest : public HostFixture
{
protected:
    void SetUp() override
    {
        HostFixture::SetUp();
        transport = QSharedPointer<FakeTransport>::create();
        MockFactory<RestClient>::creator = [this] { return transport.staticCast<RestClient>(); };
        client = std::make_unique<TestClient>();
        MockFactory<RestClient>::creator = [] { return MockFactory<RestClient>::defaultCreator(); };
        setConfig(QStringLiteral("Velmor:url"), QStringLiteral("http://127.0.0.1:9/merchant/"));
        setConfig(QStringLiteral("Velmro:infoRequestInterval"), QStringLiteral("0"));
        client->init();
        appender.clearList();
    }

    void TearDown() override
    {
        client.reset();
        HostFixture::TearDown();
    }

    QJsonObject sentBody(int index) const
    {
        return parse(transport->exchanges().value(index).body);
    }

    QSharedPointer<FakeTransport> transport;
    std::unique_ptr<TestClient> client;
};

// Configuration

TEST_F(InterfaceTest, InitWithoutConfigurationTakesTheDefaults)
{
    Singleton<Config>::instance->clear();
    client->init();
    EXPECT_EQ(client->url, QUrl(QStringLiteral("http://localhost")));
    EXPECT_EQ(client->timeout, 60);
    EXPECT_EQ(client->infoRequestInterval, 10);
    EXPECT_EQ(client->credentials, QStringLiteral("Og=="));
    EXPECT_THAT(logLines(),
                testing::ElementsAre(
                    QStringLiteral("DEBUG Установка адреса сервера: http://localhost"),
                    QStringLiteral("DEBUG Установка таймаута обращения к серверу: 60 с."),
                    QStringLiteral("DEBUG Установка интервала запроса статуса заказа: 10 с.")));
}

// Polls back to back would flood the service and an exchange without a limit would hang the
// till: the values in force are logged.
TEST_F(InterfaceTest, InitBoundsTheIntervalAndTheTimeout)
{
    const std::tuple<const char *, const char *, int, int> rows[] = {
        {"0", "0", 1, 60}, {"-5", "-1", 1, 60}, {"1", "1", 1, 1}, {"abc", "", 10, 60}};
    for (const auto &[interval, timeout, intervalInForce, timeoutInForce] : rows) {
        setConfig(QStringLiteral("Velmro:infoRequestInterval"), QString::fromLatin1(interval));
        setConfig(QStringLiteral("Velmor:timeout"), QString::fromLatin1(timeout));
        const int before = logLines().size();
        client->init();
        EXPECT_EQ(client->infoRequestInterval, intervalInForce) << interval;
        EXPECT_EQ(client->timeout, timeoutInForce) << timeout;
        const QStringList lines = logLines().mid(before);
        EXPECT_TRUE(
            lines.contains(QStringLiteral("DEBUG Установка интервала запроса статуса заказа: %1 с.")
                               .arg(intervalInForce)))
            << interval;
        EXPECT_TRUE(
            lines.contains(QStringLiteral("DEBUG Установка таймаута обращения к серверу: %1 с.")
                               .arg(timeoutInForce)))
            << timeout;
    }
}

TEST_F(InterfaceTest, InitReadsTheIntervalOnlyUnderItsOwnSpelling)
{
    setConfig(QStringLiteral("Velmro:infoRequestInterval"), QString());
    setConfig(QStringLiteral("Velmor:infoRequestInterval"), QStringLiteral("3"));
    client->init();
    EXPECT_EQ(client->infoRequestInterval, 10);
    setConfig(QStringLiteral("Velmro:infoRequestInterval"), QStringLiteral("3"));
    client->init();
    EXPECT_EQ(client->infoRequestInterval, 3);
}

TEST_F(InterfaceTest, SecondInitTakesChangedValuesAndNeverLogsSecrets)
{
    setConfig(QStringLiteral("Velmor:login"), QStringLiteral("кассир"));
    setConfig(QStringLiteral("Velmor:password"), QStringLiteral("S3cr3t-Pa55"));
    setConfig(QStringLiteral("Velmor:timeout"), QStringLiteral("30"));
    setConfig(QStringLiteral("Velmor:url"), QStringLiteral("https://user:UrlPa55@pay.example/api"));
    setConfig(QStringLiteral("Velmor:certificatePassword"), QStringLiteral("CertPa55"));
    client->init();

    EXPECT_EQ(client->timeout, 30);
    EXPECT_EQ(client->url.host(), QStringLiteral("pay.example"));
    EXPECT_EQ(client->credentials,
              QString::fromLatin1(QStringLiteral("кассир:S3cr3t-Pa55").toLocal8Bit().toBase64()));
    EXPECT_TRUE(logContains(QStringLiteral("Установка таймаута обращения к серверу: 30 с.")));
    const QString lines = logLines().join(QLatin1Char('\n'));
    for (const QString &secret :
         {QStringLiteral("кассир"), QStringLiteral("S3cr3t-Pa55"), QStringLiteral("UrlPa55"),
          QStringLiteral("CertPa55"), client->credentials})
        EXPECT_FALSE(lines.contains(secret)) << qPrintable(secret);
}

TEST_F(InterfaceTest, HeadersCarryAuthorizationAndTheOrderInHand)
{
    client->setCurrentId(QStringLiteral("order-1"));
    const QHash<QString, QString> headers = client->getHeaders();
    EXPECT_EQ(headers.size(), 3);
    EXPECT_EQ(headers.value(QStringLiteral("Content-Type")), QStringLiteral("application/json"));
    EXPECT_EQ(headers.value(QStringLiteral("Authorization")), QStringLiteral("Basic Og=="));
    EXPECT_EQ(headers.value(QStringLiteral("X-Correlation-ID")), QStringLiteral("order-1"));
}

// URL building: the base path is kept, and an order id is always exactly one segment.

struct UrlCase
{
    const char *base;
    const char *orderId;
    const char *expected;
};

class UrlTest : public InterfaceTest, public testing::WithParamInterface<UrlCase>
{
};

TEST_P(UrlTest, OrderIdIsOneSegmentUnderTheBasePath)
{
    setConfig(QStringLiteral("Velmor:url"), QString::fromUtf8(GetParam().base));
    client->init();
    transport->enqueueJson(200, "{}");
    client->info(QString::fromUtf8(GetParam().orderId));
    EXPECT_EQ(transport->exchanges().value(0).url.toEncoded(), QByteArray(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, UrlTest,
    testing::Values(
        UrlCase{"http://h", "6f1c2a44-1b7e-4c55-9a53-0d1b7e0f7a11",
                "http://h/6f1c2a44-1b7e-4c55-9a53-0d1b7e0f7a11/info"},
        UrlCase{"http://h:8080/merchant/", "abc", "http://h:8080/merchant/abc/info"},
        UrlCase{"http://h/merchant", "abc", "http://h/merchant/abc/info"},
        UrlCase{"http://h", "", "http://h/info"},
        UrlCase{"http://h/merchant/", "", "http://h/merchant//info"},
        UrlCase{"http://h/merchant/", "../../admin", "http://h/merchant/..%2F..%2Fadmin/info"},
        UrlCase{"http://h/merchant/", "..", "http://h/merchant/%252E%252E/info"},
        UrlCase{"http://h/merchant/", ".", "http://h/merchant/%252E/info"},
        UrlCase{"http://h/merchant/", "a?x=1#f", "http://h/merchant/a%3Fx%3D1%23f/info"},
        UrlCase{"http://h/merchant/", "100%", "http://h/merchant/100%25/info"},
        UrlCase{"http://h/merchant/", "заказ",
                "http://h/merchant/%D0%B7%D0%B0%D0%BA%D0%B0%D0%B7/info"}));

TEST_F(InterfaceTest, CreatePathJoinsTheBasePath)
{
    EXPECT_EQ(client->getUrl(QStringLiteral("/create_offline")).path(),
              QStringLiteral("/merchant/create_offline"));
}

// Decoding of any answer

struct DecodeCase
{
    const char *name;
    int httpCode;
    int networkError;
    const char *body;
    bool success;
    bool noResponse;
    const char *errorCode;
    const char *messageKey;
    const char *messageText;
    int orderStatus;
    velmor::Delivery delivery;
};

class DecodeTest : public InterfaceTest, public testing::WithParamInterface<DecodeCase>
{
};

TEST_P(DecodeTest, AnswerDecodesToItsResult)
{
    const DecodeCase &c = GetParam();
    RestResponse response;
    response.httpCode = c.httpCode;
    response.networkError = c.networkError;
    response.errorMessage = tr::Tr(QStringLiteral("restClientRefused"), QStringLiteral("Отказ"));
    response.json = parse(c.body);
    transport->enqueue(response);
    client->setCurrentId(QStringLiteral("current"));

    const RequestResult result = client->info(QStringLiteral("other"));
    EXPECT_EQ(result.success, c.success);
    EXPECT_EQ(result.noResponse, c.noResponse);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.errorCode, QString::fromUtf8(c.errorCode));
    EXPECT_EQ(result.message.key(), QString::fromUtf8(c.messageKey));
    EXPECT_EQ(result.message.ru(), QString::fromUtf8(c.messageText));
    EXPECT_EQ(result.orderStatus, c.orderStatus);
    EXPECT_EQ(result.delivery, c.delivery);
    EXPECT_EQ(result.httpCode, c.httpCode);
    EXPECT_EQ(result.id, QStringLiteral("current"));
    EXPECT_EQ(logContains(QStringLiteral("Сервер вернул сообщение об ошибке")),
              c.delivery == velmor::Delivery::ServiceError);
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, DecodeTest,
    testing::Values(
        // Only a 4xx with the service's error object, whose code is text, proves the request
        // was refused; any other "error" may be a gateway's word after the work was done.
        DecodeCase{"ErrorWith200", 200, 0,
                   R"({"error":{"code":"exceeding_refunded_amount","text":"Превышение"}})", false,
                   true, "", "velmorNoUsefulAnswer", "Ошибка связи с сервером", 0,
                   velmor::Delivery::NoUse},
        DecodeCase{"ErrorStringWith504", 504, 0, R"({"error":"Gateway Timeout"})", false, true, "",
                   "velmorNoUsefulAnswer", "Ошибка связи с сервером", 0, velmor::Delivery::NoUse},
        DecodeCase{"ErrorObjectWith502", 502, 0, R"({"error":{"code":"bad_gateway","text":"T"}})",
                   false, true, "", "velmorNoUsefulAnswer", "Ошибка связи с сервером", 0,
                   velmor::Delivery::NoUse},
        DecodeCase{"ErrorMessageWith500", 500, 0, R"({"error":{"message":"upstream"}})", false,
                   true, "", "velmorNoUsefulAnswer", "Ошибка связи с сервером", 0,
                   velmor::Delivery::NoUse},
        DecodeCase{"ErrorWithRedirect", 302, 0, R"({"error":{"code":"moved","text":"T"}})", false,
                   true, "", "velmorNoUsefulAnswer", "Ошибка связи с сервером", 0,
                   velmor::Delivery::NoUse},
        DecodeCase{"NotNowWith429", 429, 0, R"({"error":{"code":"too_many_requests","text":"T"}})",
                   false, false, "too_many_requests", "velmorTooManyRequests", "T", 0,
                   velmor::Delivery::ServiceError},
        DecodeCase{"ErrorWith400", 400, 0, R"({"error":{"code":"order_not_found","text":"Нет"}})",
                   false, false, "order_not_found", "velmorOrderNotFound", "Нет", 0,
                   velmor::Delivery::ServiceError},
        DecodeCase{"NumericCode", 400, 0, R"({"error":{"code":17,"text":"Текст"}})", false, true,
                   "", "velmorNoUsefulAnswer", "Ошибка связи с сервером", 0,
                   velmor::Delivery::NoUse},
        DecodeCase{"Empty500", 500, 0, "", false, true, "", "velmorNoUsefulAnswer",
                   "Ошибка связи с сервером", 0, velmor::Delivery::NoUse},
        // Only a 200 answer or a service error says anything; a body makes no difference.
        DecodeCase{"BodyWith404", 404, 0, R"({"detail":"x"})", false, true, "",
                   "velmorNoUsefulAnswer", "Ошибка связи с сервером", 0, velmor::Delivery::NoUse},
        DecodeCase{"CompletedWith500", 500, 0, R"({"order":{"id":"other","status":"completed"}})",
                   false, true, "", "velmorNoUsefulAnswer", "Ошибка связи с сервером", 0,
                   velmor::Delivery::NoUse},
        DecodeCase{"CompletedForAnotherOrder", 200, 0,
                   R"({"order":{"id":"another","status":"completed"}})", false, true, "",
                   "velmorNoUsefulAnswer", "Ошибка связи с сервером", 0, velmor::Delivery::NoUse},
        DecodeCase{"CompletedForThisOrder", 200, 0,
                   R"({"order":{"id":"other","status":"completed"}})", true, false, "", "", "", 7,
                   velmor::Delivery::Answered},
        // Ids are UUIDs, which a service may write in capitals.
        DecodeCase{"CompletedForThisOrderInCapitals", 200, 0,
                   R"({"order":{"id":"OTHER","status":"completed"}})", true, false, "", "", "", 7,
                   velmor::Delivery::Answered},
        DecodeCase{"TransportFailure", 0, CURLE_COULDNT_CONNECT, "", false, true, "",
                   "restClientRefused", "Отказ", 0, velmor::Delivery::NeverSent},
        // A broken answer shows no state, whatever part of it came.
        DecodeCase{"TransportFailureWithBody", 200, CURLE_PARTIAL_FILE,
                   R"({"order":{"status":"created"}})", false, true, "", "restClientRefused",
                   "Отказ", 0, velmor::Delivery::LostAfterSending},
        DecodeCase{"TransportFailureWithError", 400, CURLE_PARTIAL_FILE,
                   R"({"error":{"code":"a_b","text":"T"}})", false, true, "", "restClientRefused",
                   "Отказ", 0, velmor::Delivery::LostAfterSending},
        DecodeCase{"UpperCaseStatus", 200, 0, R"({"order":{"status":"APPROVED"}})", true, false, "",
                   "", "", 4, velmor::Delivery::Answered},
        DecodeCase{"Rejection", 200, 0, R"({"order":{"status":"rejected"}})", false, false, "",
                   "velmorRejected", "Заявка отклонена", 3, velmor::Delivery::Answered},
        DecodeCase{"NoStateBesideAnError", 200, 0,
                   R"({"error":{"code":"x","text":"T"},"order":{"status":"rejected"}})", false,
                   true, "", "velmorNoUsefulAnswer", "Ошибка связи с сервером", 0,
                   velmor::Delivery::NoUse},
        DecodeCase{"NoStateFromAnError", 400, 0,
                   R"({"error":{"code":"x","text":"T"},"order":{"status":"rejected"}})", false,
                   false, "x", "velmorX", "T", 0, velmor::Delivery::ServiceError},
        DecodeCase{"TwoLs", 200, 0, R"({"order":{"status":"cancelled"}})", true, false, "", "", "",
                   0, velmor::Delivery::Answered},
        DecodeCase{"Completed", 200, 0, R"({"order":{"status":"completed"}})", true, false, "", "",
                   "", 7, velmor::Delivery::Answered},
        // What says whether the service saw the request: a gateway's 202, an empty 200, a
        // timeout and a failed handshake.
        DecodeCase{"Accepted202", 202, 0, R"({"result":"accepted"})", false, true, "",
                   "velmorNoUsefulAnswer", "Ошибка связи с сервером", 0, velmor::Delivery::NoUse},
        DecodeCase{"Empty200", 200, 0, "", true, false, "", "", "", 0, velmor::Delivery::NoUse},
        DecodeCase{"TimedOut", 0, CURLE_OPERATION_TIMEDOUT, "", false, true, "",
                   "restClientRefused", "Отказ", 0, velmor::Delivery::TimedOut},
        DecodeCase{"TlsHandshakeFailed", 0, CURLE_SSL_CONNECT_ERROR, "", false, true, "",
                   "restClientRefused", "Отказ", 0, velmor::Delivery::NeverSent}),
    [](const testing::TestParamInfo<DecodeCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

// A service text that repeats the credentials loses them, in every form they travel in, and
// keeps every word that only resembles them.
struct MaskCase
{
    const char *name;
    const char *text;
    const char *masked;
};

class SecretMaskTest : public testing::TestWithParam<MaskCase>
{
};

TEST_P(SecretMaskTest, CredentialsAreMaskedWhereTheyStandAsWords)
{
    const QStringList forms =
        velmor::credentialForms(QStringLiteral("order"), QStringLiteral("pa:ss word"));
    EXPECT_EQ(velmor::maskSecrets(QString::fromUtf8(GetParam().text), forms).toStdString(),
              std::string(GetParam().masked));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SecretMaskTest,
    testing::Values(MaskCase{"HeaderValue", "proxy: Authorization: Basic b3JkZXI6cGE6c3Mgd29yZA==",
                             "proxy: Authorization: Basic ***"},
                    MaskCase{"HeaderWithoutPadding", "got b3JkZXI6cGE6c3Mgd29yZA.", "got ***."},
                    MaskCase{"LoginAndPassword", "user=order; password=\"pa:ss word\"",
                             "user=***; password=\"***\""},
                    MaskCase{"PairAsWritten", "order:pa:ss word", "***"},
                    MaskCase{"PercentEncoded", "u=order&p=pa%3Ass%20word", "u=***&p=***"},
                    MaskCase{"EachInBase64", "b3JkZXI= cGE6c3Mgd29yZA==", "*** ***"},
                    MaskCase{"ErrorCodeLeftAlone", "order_not_found", "order_not_found"},
                    MaskCase{"LongerWordsLeftAlone", "orders reorder", "orders reorder"},
                    MaskCase{"NothingToMask", "Gateway Timeout", "Gateway Timeout"}),
    [](const testing::TestParamInfo<MaskCase> &caseInfo) { return caseInfo.param.name; });

TEST(InterfaceStatic, TranslationKeysOfServiceErrors)
{
    EXPECT_EQ(velmor::Interface::getTrId(QStringLiteral("exceeding_refunded_amount")),
              QStringLiteral("velmorExceedingRefundedAmount"));
    EXPECT_EQ(velmor::Interface::getTrId(QString()), QStringLiteral("velmor"));
    EXPECT_EQ(velmor::Interface::getTrId(QStringLiteral("__a__b_")), QStringLiteral("velmorAB"));
    EXPECT_EQ(velmor::Interface::getTrId(QStringLiteral("NOT_found")),
              QStringLiteral("velmorNOTFound"));
}

// The refusal goes by the body's exact compact size, however far its cheap bound is above it:
// a body of escapes and non-ASCII text whose bound passes the limit still goes out when its
// text fits.
TEST(InterfaceStatic, OversizedCreateBodyGoesByTheExactSize)
{
    const qint64 limit = RestClient::MaxBodySize / 4;
    // {"s":"..."}: eight bytes around the text.
    const auto bodyOf = [](const QString &text) {
        return QJsonObject{{QStringLiteral("s"), text}};
    };
    EXPECT_EQ(velmor::oversizedCreateBody(bodyOf(QString(100, QChar(0x0416)))), 0);
    // Two bytes a unit: the bound (six a unit) is over the limit, the text is not.
    const int fitting = int((limit - 8) / 2);
    EXPECT_EQ(velmor::oversizedCreateBody(bodyOf(QString(fitting, QChar(0x0416)))), 0);
    EXPECT_EQ(velmor::oversizedCreateBody(bodyOf(QString(fitting + 1, QChar(0x0416)))),
              2 * (fitting + 1) + 8);
}

TEST_F(InterfaceTest, StatusTextsMapExactly)
{
    EXPECT_EQ(client->getOrderStatus(QStringLiteral("approved")), velmor::Approved);
    EXPECT_EQ(client->getOrderStatus(QStringLiteral("Approved")), velmor::Undefined);
    EXPECT_EQ(client->getOrderStatus(QStringLiteral("canceled")), velmor::Canceled);
    EXPECT_EQ(client->getOrderStatus(QStringLiteral("processed")), velmor::Processed);
    EXPECT_EQ(client->getOrderStatus(QString()), velmor::Undefined);
}

TEST_F(InterfaceTest, IdsAreFreshUuidsWithoutBraces)
{
    const QString first = client->createId();
    const QString second = client->createId();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), 36);
    EXPECT_FALSE(first.contains(QLatin1Char('{')));
    EXPECT_EQ(first, first.toLower());
}

TEST_F(InterfaceTest, OnlyPostsReportTimeouts)
{
    transport->enqueueFailure(CURLE_OPERATION_TIMEDOUT, true);
    EXPECT_FALSE(client->sendGetRequest(QStringLiteral("/x/info")).timedOut);
    EXPECT_TRUE(client->sendPostRequest(QStringLiteral("/x/cancel"), {}).timedOut);
}

// Items and amounts

TEST_F(InterfaceTest, PrepaidAmountIsConsumedFromTheFirstPosition)
{
    setReceipt(250, 200);
    addItem(1, 1, 150);
    addItem(2, 1, 100);
    const QJsonArray items = client->getItems();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toObject().value(QStringLiteral("amount")).toDouble(), 0.0);
    EXPECT_EQ(items[1].toObject().value(QStringLiteral("amount")).toDouble(), 50.0);
}

TEST_F(InterfaceTest, UnitAmountsAreRoundedAndNeverNaN)
{
    setReceipt(10000, 20000);
    addItem(1, 3, 100);
    addItem(2, 0.5, 49.99);
    addItem(3, 1.2346, 10);
    addItem(4, 0, 10);
    document->setPrepaidSum(0);
    const QJsonArray items = client->getItems();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0].toObject().value(QStringLiteral("amount")).toDouble(), 33.33);
    EXPECT_EQ(items[1].toObject().value(QStringLiteral("amount")).toDouble(), 99.98);
    EXPECT_EQ(items[2].toObject().value(QStringLiteral("quantity")).toDouble(), 1.235);
    EXPECT_EQ(items[2].toObject().value(QStringLiteral("amount")).toDouble(), 8.1);
    EXPECT_EQ(items[3].toObject().value(QStringLiteral("amount")).toDouble(), 0.0);
    const QByteArray text = QJsonDocument(QJsonObject{{QStringLiteral("items"), items}}).toJson();
    EXPECT_FALSE(text.contains("nan"));
    EXPECT_FALSE(text.contains("inf"));
}

TEST_F(InterfaceTest, NoDocumentReadsAsAnEmptyReceipt)
{
    removeReceipt();
    EXPECT_EQ(client->getOrderAmount(), 0.0);
    EXPECT_EQ(client->getOrderPrepaidAmount(), 0.0);
    EXPECT_TRUE(client->getItems().isEmpty());
    EXPECT_TRUE(client->getRefundItems(true).isEmpty());
}

TEST_F(InterfaceTest, OrderAmountOfAnAnswer)
{
    EXPECT_EQ(client->getOrderAmount(parse(R"({"order":{"amount":1500.5}})")), 1500.5);
    EXPECT_EQ(client->getOrderAmount(parse(R"({"x":1})")), 0.0);
    EXPECT_EQ(client->getOrderAmount(parse(R"({"order":{"status":"completed"}})")), 0.0);
}

// A sale

TEST_F(InterfaceTest, SaleSendsTheExactCreateBody)
{
    setReceipt(2000, 100);
    addItem(12, 3, 100);
    addItem(13, 1, 1500);
    transport->enqueueJson(400, R"({"error":{"code":"client_rejected","text":"Нет"}})");
    PaymentProcessingRequest request;
    request.setRequestType(1);
    request.setAmount(150000);
    request.setCardNumber(QStringLiteral("QR-1"));
    client->createOffline(request);

    ASSERT_EQ(transport->exchanges().size(), 1);
    const QString id = client->currentId;
    const QByteArray expected =
        QStringLiteral(
            R"({"clientInfo":{"id":"QR-1"},"order":{"amount":1500,"id":"%1",)"
            R"("isTwoStagePayment":false,"items":[)"
            R"({"amount":0,"article":"ART-12","id":"12","name":"Товар 12","quantity":3},)"
            R"({"amount":1500,"article":"ART-13","id":"13","name":"Товар 13","quantity":1}],)"
            R"("prepaidAmount":100}})")
            .arg(id)
            .toUtf8();
    EXPECT_EQ(transport->exchanges().value(0).body, expected);
    EXPECT_EQ(transport->exchanges().value(0).url.path(),
              QStringLiteral("/merchant/create_offline"));
    EXPECT_EQ(transport->exchanges().value(0).headers.value(QStringLiteral("X-Correlation-ID")),
              id);
}

TEST_F(InterfaceTest, SaleAmountIsTheSmallerOfReceiptAndRequest)
{
    setReceipt(99.999);
    transport->enqueueJson(400, R"({"error":{"code":"x","text":"y"}})");
    PaymentProcessingRequest request;
    request.setAmount(250000);
    client->createOffline(request);
    EXPECT_EQ(sentBody(0)[QStringLiteral("order")].toObject()[QStringLiteral("amount")].toDouble(),
              100.0);
    EXPECT_NE(transport->exchanges().value(0).body.indexOf("\"amount\":100,"), -1);
}

TEST_F(InterfaceTest, ApprovedSaleWaitsForCompletion)
{
    setReceipt(10);
    transport->enqueueJson(200, R"({"order":{"status":"created"}})");
    transport->enqueueJson(200, R"({"order":{"status":"approved"}})");
    transport->enqueueJson(200, R"({"order":{"status":"completed","amount":10}})");
    PaymentProcessingRequest request;
    request.setAmount(1000);
    const RequestResult result = client->createOffline(request);

    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.orderStatus, velmor::Completed);
    EXPECT_EQ(result.id, client->currentId);
    const auto exchanges = transport->exchanges();
    ASSERT_EQ(exchanges.size(), 3);
    EXPECT_EQ(exchanges[1].url.path(), QStringLiteral("/merchant/%1/info").arg(result.id));
    EXPECT_EQ(progress.values, (QList<int>{45, 70, 70}));
    // The poll's state beside the creation's "approved", before the approval it confirms.
    EXPECT_EQ(progress.texts,
              (QList<tr::Tr>{velmor::messages::creatingOrder(), velmor::messages::approved(),
                             velmor::messages::orderState(velmor::Approved),
                             velmor::messages::approved()}));
    EXPECT_TRUE(logContains(QStringLiteral("INFO Заказ успешно оплачен")));
}

// A create that may have reached the service (timed out, or its connection broke after the
// request went out) is looked for under its id; one that never left is not.
class UnknownCreateTest : public InterfaceTest, public testing::WithParamInterface<int>
{
};

TEST_P(UnknownCreateTest, IsFoundByPolling)
{
    setReceipt(10);
    transport->enqueueFailure(GetParam(), GetParam() == CURLE_OPERATION_TIMEDOUT);
    transport->enqueueFailure(CURLE_COULDNT_CONNECT, false);
    transport->enqueueJson(200, R"({"order":{"status":"rejected"}})");
    const RequestResult result = client->createOffline(PaymentProcessingRequest());
    EXPECT_EQ(result.orderStatus, velmor::Rejected);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(transport->exchanges().size(), 3);
    EXPECT_EQ(progress.values, (QList<int>{45, 60}));
    EXPECT_TRUE(logContains(QStringLiteral(
        "ERROR Не удалось получить ответ от севера, попытка получения статуса заказа")));
    EXPECT_TRUE(logContains(
        QStringLiteral("WARN Не удалось получить ответ от севера, статус заказа неизвестен")));
}

// Timed out, got nothing, cut short, reset while reading or sending, answer over the cap.
INSTANTIATE_TEST_SUITE_P(Codes, UnknownCreateTest,
                         testing::Values(CURLE_OPERATION_TIMEDOUT, CURLE_GOT_NOTHING,
                                         CURLE_PARTIAL_FILE, CURLE_RECV_ERROR, CURLE_SEND_ERROR,
                                         CURLE_WRITE_ERROR));

class RefusedCreateTest : public InterfaceTest, public testing::WithParamInterface<int>
{
};

TEST_P(RefusedCreateTest, IsNotPolled)
{
    setReceipt(10);
    transport->enqueueFailure(GetParam(), false);
    const RequestResult refused = client->createOffline(PaymentProcessingRequest());
    EXPECT_TRUE(refused.noResponse);
    EXPECT_EQ(transport->exchanges().size(), 1);
}

// Refused, no such host, no route, handshake failed, bad URL.
INSTANTIATE_TEST_SUITE_P(Codes, RefusedCreateTest,
                         testing::Values(CURLE_COULDNT_CONNECT, CURLE_COULDNT_RESOLVE_HOST,
                                         CURLE_SSL_CONNECT_ERROR, CURLE_PEER_FAILED_VERIFICATION,
                                         CURLE_URL_MALFORMAT));

TEST_F(InterfaceTest, SaleWithoutReceiptSendsNothing)
{
    removeReceipt();
    const RequestResult result = client->createOffline(PaymentProcessingRequest());
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message,
              tr::Tr(QStringLiteral("velmorNoDocument"), QStringLiteral("Нет текущего чека")));
    EXPECT_TRUE(transport->exchanges().isEmpty());
}

TEST_F(InterfaceTest, NewSaleClearsALeftOverCancellation)
{
    setReceipt(10);
    client->orderCanceled = true;
    transport->enqueueJson(200, R"({"order":{"status":"completed"}})");
    const RequestResult result = client->createOffline(PaymentProcessingRequest());
    EXPECT_EQ(result.orderStatus, velmor::Completed);
}

TEST_F(InterfaceTest, WaitWithoutProgressDisplayDoesNotCrash)
{
    Singleton<Session>::instance->setProgressView(nullptr);
    transport->enqueueJson(200, R"({"order":{"status":"approved"}})");
    transport->enqueueJson(200, R"({"order":{"status":"completed"}})");
    EXPECT_EQ(client->waitForComplete(QStringLiteral("o")).orderStatus, velmor::Completed);
}

TEST_F(InterfaceTest, CancellationFlagEndsTheWaitAsCanceled)
{
    client->orderCanceled = true;
    transport->enqueueJson(200, R"({"order":{"status":"completed"}})");
    const RequestResult result = client->waitForComplete(QStringLiteral("o"));
    EXPECT_EQ(result.orderStatus, velmor::Canceled);
    EXPECT_TRUE(logContains(QStringLiteral("INFO Заказ отменен")));
}

TEST_F(InterfaceTest, PollsFollowTheirScheduleOnTheMonotonicClock)
{
    client->infoRequestInterval = 1;
    transport->enqueueJson(200, R"({"order":{"status":"scoring"}})");
    transport->enqueueJson(200, R"({"order":{"status":"scoring"}})");
    transport->enqueueJson(200, R"({"order":{"status":"completed"}})");
    QElapsedTimer timer;
    timer.start();
    client->waitForComplete(QStringLiteral("o"));
    const qint64 elapsed = timer.elapsed();
    EXPECT_EQ(transport->exchanges().size(), 3);
    // Polls at 0, 1 and 2 s; a generous margin for a loaded machine.
    EXPECT_GE(elapsed, 1900);
    EXPECT_LT(elapsed, 4000);
}

// Cancellation

TEST_F(InterfaceTest, ConfirmedCancellationSetsTheFlag)
{
    client->setCurrentId(QStringLiteral("o-1"));
    transport->enqueueJson(200, R"({"status":"CANCELLED"})");
    const RequestResult result = client->cancel(false);
    EXPECT_EQ(result.orderStatus, velmor::Canceled);
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(client->orderCanceled);
    EXPECT_EQ(transport->exchanges().value(0).url.path(), QStringLiteral("/merchant/o-1/cancel"));
    EXPECT_EQ(transport->exchanges().value(0).body,
              QByteArray(R"({"cancellationInitiator":"shop"})"));
}

TEST_F(InterfaceTest, OnlyTheUpperCaseTopLevelStatusOfA200AboutThisOrderConfirms)
{
    client->setCurrentId(QStringLiteral("o-1"));
    const std::pair<int, const char *> answers[] = {
        {200, R"({"status":"cancelled"})"},
        {200, R"({"status":"CANCELED"})"},
        {200, R"({"order":{"status":"canceled"}})"},
        {500, R"({"status":"CANCELLED"})"},
        {302, R"({"status":"CANCELLED"})"},
        {200, R"({"status":"CANCELLED","order":{"id":"o-2","status":"canceled"}})"},
    };
    for (const auto &[httpCode, body] : answers)
        transport->enqueueJson(httpCode, body);
    transport->enqueueJson(200,
                           R"({"status":"CANCELLED","order":{"id":"O-1","status":"canceled"}})");
    for (const auto &[httpCode, body] : answers) {
        client->orderCanceled = false;
        const RequestResult result = client->cancel(true);
        EXPECT_FALSE(client->orderCanceled) << httpCode << body;
        EXPECT_FALSE(result.success) << httpCode << body;
    }
    EXPECT_TRUE(client->cancel(true).success);
    EXPECT_TRUE(client->orderCanceled);
}

// The cashier's cancellation that the service did not confirm is carried out through the queue,
// and so is one for an order the service does not know yet: its create may still arrive.
TEST_F(InterfaceTest, UnconfirmedCancellationAndUnknownOrderAreQueued)
{
    client->setCurrentId(QStringLiteral("o-3"));
    transport->enqueueJson(400, R"({"error":{"code":"order_cannot_be_cancelled","text":"T"}})");
    transport->enqueueJson(404, R"({"error":{"code":"order_not_found","text":"T"}})");
    EXPECT_EQ(client->cancel(false).orderStatus, velmor::Canceled);
    EXPECT_EQ(Singleton<DBQueueBroker>::instance->pendingMessages().size(), 1);
    EXPECT_TRUE(logContains(QStringLiteral(
        "ERROR Сервер не подтвердил отмену заказа, будет выполнена отмена через очередь")));

    client->orderCanceled = false;
    EXPECT_EQ(client->cancel(false).orderStatus, velmor::Canceled);
    EXPECT_TRUE(client->orderCanceled);
    EXPECT_EQ(Singleton<DBQueueBroker>::instance->pendingMessages().size(), 2);
    EXPECT_TRUE(logContains(QStringLiteral("ERROR Заказ не найден на сервере, будет выполнена "
                                           "отмена через очередь")));
}

TEST_F(InterfaceTest, UnansweredCancellationIsQueuedOnce)
{
    setReceipt(10);
    addItem(1, 2, 10);
    PaymentProcessingRequest sale;
    sale.setValutCode(643);
    client->request = sale;
    client->setCurrentId(QStringLiteral("o-2"));
    transport->enqueueFailure(CURLE_OPERATION_TIMEDOUT, true);

    const RequestResult result = client->cancel(false);
    EXPECT_EQ(result.orderStatus, velmor::Canceled);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(client->orderCanceled);

    const QList<QueuedMessage> queued = Singleton<DBQueueBroker>::instance->pendingMessages();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].type, QStringLiteral("processing"));
    EXPECT_EQ(queued[0].extra, QString());
    const QJsonObject message = queued[0].message;
    EXPECT_EQ(message.keys(),
              (QStringList{QStringLiteral("orderId"), QStringLiteral("refund"),
                           QStringLiteral("request"), QStringLiteral("valutCode")}));
    EXPECT_EQ(message[QLatin1String("orderId")].toString(), QStringLiteral("o-2"));
    EXPECT_EQ(message[QLatin1String("valutCode")].toInt(), 643);
    EXPECT_EQ(message[QLatin1String("request")].toObject().size(), 18);
    EXPECT_EQ(message[QLatin1String("refund")].toObject(),
              parse(R"({"order":{"refund":{"id":"o-2","initiator":"shop",)"
                    R"("items":[{"id":"1","refundedQuantity":2}]}}})"));
}

TEST_F(InterfaceTest, ReplayedCancellationIsNeverQueuedAgain)
{
    transport->enqueueFailure(CURLE_COULDNT_CONNECT, false);
    const RequestResult result = client->cancel(true);
    EXPECT_FALSE(result.success);
    EXPECT_NE(result.orderStatus, velmor::Canceled);
    EXPECT_FALSE(client->orderCanceled);
    EXPECT_TRUE(Singleton<DBQueueBroker>::instance->pendingMessages().isEmpty());
}

TEST_F(InterfaceTest, CancellationThatCannotBeStoredIsNotReportedAsDone)
{
    delete Singleton<DBQueueBroker>::instance;
    Singleton<DBQueueBroker>::instance =
        new DBQueueBroker(tempDir.filePath(QStringLiteral("missing/dir/queue.sqlite")));
    client->setCurrentId(QStringLiteral("o-5"));
    transport->enqueueFailure(CURLE_COULDNT_CONNECT, false);
    const RequestResult result = client->cancel(false);
    EXPECT_NE(result.orderStatus, velmor::Canceled);
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(client->orderCanceled);
    EXPECT_TRUE(logContains(QStringLiteral("ERROR Не удалось сохранить сообщение в очередь")));
}

// Refund

TEST_F(InterfaceTest, RefundBodyCarriesItsOwnExchangeIdAndRefundQuantities)
{
    setReceipt(100);
    addItem(1, 2.345, 50, 1);
    addItem(2, 0, 50, 0);
    transport->enqueueJson(200, R"({"order":{"status":"completed"}})");
    PaymentProcessingRequest refund;
    refund.setRequestType(3);
    refund.setRrn(QStringLiteral("order/7"));
    const RequestResult result = client->refund(refund);

    EXPECT_TRUE(result.success);
    const FakeTransport::Exchange sent = transport->exchanges().value(0);
    EXPECT_EQ(sent.url.toEncoded(), QByteArray("http://127.0.0.1:9/merchant/order%2F7/refund"));
    const QString exchangeId = sent.headers.value(QStringLiteral("X-Correlation-ID"));
    EXPECT_EQ(exchangeId.size(), 36);
    EXPECT_EQ(parse(sent.body),
              parse(QStringLiteral(R"({"order":{"refund":{"id":"%1","initiator":"shop",)"
                                   R"("items":[{"id":"1","refundedQuantity":1},)"
                                   R"({"id":"2","refundedQuantity":0}]}}})")
                        .arg(exchangeId)
                        .toUtf8()));
}

TEST_F(InterfaceTest, CancellationInsideTheSaleReceiptRefundsTheQuantities)
{
    addItem(1, 2.345, 50, 1);
    transport->enqueueJson(200, R"({"order":{"status":"refunded"}})");
    PaymentProcessingRequest cancel;
    cancel.setRequestType(1);
    client->refund(cancel);
    EXPECT_EQ(sentBody(0)[QStringLiteral("order")]
                  .toObject()[QStringLiteral("refund")]
                  .toObject()[QStringLiteral("items")]
                  .toArray()[0]
                  .toObject()[QStringLiteral("refundedQuantity")]
                  .toDouble(),
              2.345);
}

TEST_F(InterfaceTest, GivenPayloadIsSentUnchangedUnderAFreshExchangeId)
{
    const QJsonObject payload = parse(R"({"order":{"refund":{"id":"stored","items":[]}}})");
    transport->enqueueJson(200, R"({"order":{"status":"refunded"}})");
    client->refund(QStringLiteral("o"), payload);
    const FakeTransport::Exchange sent = transport->exchanges().value(0);
    EXPECT_EQ(parse(sent.body), payload);
    EXPECT_NE(sent.headers.value(QStringLiteral("X-Correlation-ID")), QStringLiteral("stored"));
}

struct ExceedingCase
{
    const char *name;
    const char *infoBody;
    int infoHttp;
    bool success;
};

class ExceedingTest : public InterfaceTest, public testing::WithParamInterface<ExceedingCase>
{
};

TEST_P(ExceedingTest, RefusalCountsAsDoneOnlyForAProvenFullRefund)
{
    transport->enqueueJson(400,
                           R"({"error":{"code":"exceeding_refunded_amount","text":"Превышение"}})");
    if (GetParam().infoHttp)
        transport->enqueueJson(GetParam().infoHttp, GetParam().infoBody);
    else
        transport->enqueueFailure(CURLE_COULDNT_CONNECT, false);
    PaymentProcessingRequest refund;
    refund.setRequestType(3);
    refund.setRrn(QStringLiteral("o"));
    const RequestResult result = client->refund(refund);
    EXPECT_EQ(result.success, GetParam().success);
    EXPECT_EQ(result.errorCode, QStringLiteral("exceeding_refunded_amount"));
    EXPECT_EQ(result.message.ru(), QStringLiteral("Превышение"));
    EXPECT_TRUE(logContains(QStringLiteral("WARN Проверка суммы выполненных возвратов")));
    EXPECT_EQ(transport->exchanges().value(1).url.path(), QStringLiteral("/merchant/o/info"));
}

INSTANTIATE_TEST_SUITE_P(
    Checks, ExceedingTest,
    testing::Values(
        ExceedingCase{"Full",
                      R"({"order":{"amount":1500.5},"refund":[{"totalRefundedAmount":1500.5}]})",
                      200, true},
        ExceedingCase{
            "SummedOverRefunds",
            R"({"order":{"amount":0.3},"refund":[{"totalRefundedAmount":0.1},{"totalRefundedAmount":0.2}]})",
            200, true},
        ExceedingCase{"Partial",
                      R"({"order":{"amount":1500.5},"refund":[{"totalRefundedAmount":1500.49}]})",
                      200, false},
        ExceedingCase{"ErrorObject", R"({"error":{"code":"x","text":"y"}})", 404, false},
        // Nothing refunded of an order of nothing is not "refunded in full".
        ExceedingCase{"OrderOfNothing", R"({"order":{"amount":0},"refund":[]})", 200, false},
        ExceedingCase{"FullButFromAGateway",
                      R"({"order":{"amount":10},"refund":[{"totalRefundedAmount":10}]})", 502,
                      false},
        ExceedingCase{"NoAmount", R"({"order":{"status":"completed"}})", 200, false},
        ExceedingCase{"NoAnswer", "", 0, false}),
    [](const testing::TestParamInfo<ExceedingCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

// A refund is done only when an answer shows its own effect: the order refunded, or its own id
// in the refund list. Anything else may or may not be done, and waits in the queue.
struct RefundAnswerCase
{
    const char *name;
    int httpCode;
    const char *body;
    bool confirmed;
};

class RefundAnswerTest : public InterfaceTest, public testing::WithParamInterface<RefundAnswerCase>
{
};

TEST_P(RefundAnswerTest, OnlyItsOwnEffectConfirms)
{
    const RefundAnswerCase &c = GetParam();
    addItem(1, 1, 10);
    client->fixedId = QStringLiteral("r-own");
    transport->enqueueJson(c.httpCode, c.body);
    PaymentProcessingRequest refund;
    refund.setRequestType(3);
    refund.setRrn(QStringLiteral("o-7"));
    const RequestResult result = client->refund(refund);

    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message.key(), c.confirmed ? QString() : QStringLiteral("velmorCancelQueued"));
    EXPECT_EQ(Singleton<DBQueueBroker>::instance->pendingMessages().size(), c.confirmed ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, RefundAnswerTest,
    testing::Values(
        RefundAnswerCase{"OrderRefunded", 200, R"({"order":{"id":"o-7","status":"refunded"}})",
                         true},
        RefundAnswerCase{"OwnIdInCapitals", 200,
                         R"({"order":{"status":"completed"},"refund":{"id":"R-OWN"}})", true},
        RefundAnswerCase{"OwnIdInAList", 200, R"({"refund":[{"id":"r-1"},{"id":"r-own"}]})", true},
        RefundAnswerCase{"OrderStillApproved", 200, R"({"order":{"status":"approved"}})", false},
        RefundAnswerCase{"OrderUnchanged", 200,
                         R"({"order":{"status":"completed","amount":300},"refund":[]})", false},
        RefundAnswerCase{"AnotherRefundsId", 200,
                         R"({"order":{"status":"completed"},"refund":[{"id":"r-1"}]})", false},
        RefundAnswerCase{"RefundedOrderFromAGateway", 504,
                         R"({"order":{"status":"refunded"},"error":"Gateway Timeout"})", false},
        RefundAnswerCase{"GatewayErrorObject", 502,
                         R"({"error":{"code":"bad_gateway","text":"Bad gateway"}})", false},
        RefundAnswerCase{"ServerErrorMessage", 500, R"({"error":{"message":"upstream"}})", false}),
    [](const testing::TestParamInfo<RefundAnswerCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST_F(InterfaceTest, UnansweredRefundIsQueuedWithTheBodyItSent)
{
    addItem(1, 3, 30, 2);
    transport->enqueueFailure(CURLE_OPERATION_TIMEDOUT, true);
    PaymentProcessingRequest refund;
    refund.setRequestType(3);
    refund.setRrn(QStringLiteral("o-9"));
    refund.setValutCode(643);
    const RequestResult result = client->refund(refund);

    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message.key(), QStringLiteral("velmorCancelQueued"));
    EXPECT_EQ(result.message.ru(),
              QStringLiteral(
                  "Нет ответа.\nОтмена будет выполнена после восстановления связи с сервером"));
    const QList<QueuedMessage> queued = Singleton<DBQueueBroker>::instance->pendingMessages();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].message[QStringLiteral("orderId")].toString(), QStringLiteral("o-9"));
    EXPECT_EQ(
        queued[0].message[QStringLiteral("request")].toObject()[QStringLiteral("rrn")].toString(),
        QStringLiteral("o-9"));
    EXPECT_EQ(queued[0]
                  .message[QStringLiteral("request")]
                  .toObject()[QStringLiteral("requestType")]
                  .toInt(),
              3);
    EXPECT_EQ(queued[0].message[QStringLiteral("refund")].toObject(), sentBody(0));
}

TEST_F(InterfaceTest, RefundWithoutReceiptSendsNothing)
{
    removeReceipt();
    PaymentProcessingRequest refund;
    refund.setRequestType(3);
    const RequestResult result = client->refund(refund);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message.key(), QStringLiteral("velmorNoDocument"));
    EXPECT_TRUE(transport->exchanges().isEmpty());
}

TEST_F(InterfaceTest, QueuedCancellationWithoutReceiptKeepsAnEmptyItemList)
{
    removeReceipt();
    client->setCurrentId(QStringLiteral("o-3"));
    transport->enqueueFailure(CURLE_COULDNT_CONNECT, false);
    EXPECT_EQ(client->cancel(false).orderStatus, velmor::Canceled);
    const QList<QueuedMessage> queued = Singleton<DBQueueBroker>::instance->pendingMessages();
    ASSERT_EQ(queued.size(), 1);
    EXPECT_TRUE(queued[0]
                    .message[QStringLiteral("refund")]
                    .toObject()[QStringLiteral("order")]
                    .toObject()[QStringLiteral("refund")]
                    .toObject()[QLatin1String("items")]
                    .toArray()
                    .isEmpty());
}

} // namespace

namespace {

TEST_F(InterfaceTest, InterruptedWaitEndsWhenTheServiceKnowsNoSuchOrder)
{
    // The create has not reached the service (yet); the cashier's cancel is answered as
    // unknown: the cancellation waits in the queue for a create that may still arrive, and the
    // wait ends without another poll.
    client->setCurrentId(QStringLiteral("lost"));
    transport->enqueueJson(404, R"({"error":{"code":"order_not_found","text":"Нет заказа"}})");
    EXPECT_EQ(client->cancel(false).orderStatus, velmor::Canceled);
    const RequestResult result = client->waitForComplete(QStringLiteral("lost"));
    EXPECT_EQ(result.orderStatus, velmor::Canceled);
    EXPECT_EQ(transport->exchanges().size(), 1);
    EXPECT_EQ(Singleton<DBQueueBroker>::instance->pendingMessages().size(), 1);
}

// The cancellation's own answer shows the order paid (the buyer paid as the cashier pressed
// cancel): the sale is paid, and nothing is queued to refund it. A cancellation pressed before
// the sale has an order sends nothing at all.
TEST_F(InterfaceTest, CancellationAnsweredWithThePaidOrderQueuesNothing)
{
    client->setCurrentId(QStringLiteral("o-4"));
    transport->enqueueJson(200, R"({"order":{"id":"o-4","status":"completed","amount":10}})");
    EXPECT_EQ(client->cancel(false).orderStatus, velmor::Completed);
    EXPECT_FALSE(client->orderCanceled);
    EXPECT_TRUE(Singleton<DBQueueBroker>::instance->pendingMessages().isEmpty());

    client->setCurrentId(QString());
    EXPECT_NE(client->cancel(false).orderStatus, velmor::Canceled);
    EXPECT_EQ(transport->exchanges().size(), 1);
    EXPECT_TRUE(Singleton<DBQueueBroker>::instance->pendingMessages().isEmpty());
}

// The create's own answer showed the order completed; the polls after it got nothing, and the
// cashier's cancellation gets no answer either: the sale is paid, and nothing is queued to
// refund it behind the cashier's back.
TEST_F(InterfaceTest, CancelAfterACreateAnsweredCompletedEndsPaid)
{
    setReceipt(10);
    transport->enqueueJson(200, R"({"order":{"status":"completed","amount":10}})");
    transport->enqueueFailure(CURLE_OPERATION_TIMEDOUT, true);
    std::future<RequestResult> sale = std::async(
        std::launch::async, [this] { return client->createOffline(PaymentProcessingRequest()); });
    QElapsedTimer waited;
    waited.start();
    while (transport->exchanges().size() < 2 && waited.elapsed() < 10000)
        QThread::msleep(10);
    EXPECT_NE(client->cancel(false).orderStatus, velmor::Canceled);
    ASSERT_EQ(sale.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(sale.get().orderStatus, velmor::Completed);
    EXPECT_TRUE(Singleton<DBQueueBroker>::instance->pendingMessages().isEmpty());
}

// "Never arrived" only for an order the service has never shown: a create answered 200, or a
// poll that showed the order, makes a run of "order_not_found" a lagging service to poll on.
struct NeverArrivedCase
{
    const char *name;
    int createHttp;
    int firstPollHttp;
    const char *firstPoll;
    bool neverArrived;
};

class NeverArrivedTest : public InterfaceTest, public testing::WithParamInterface<NeverArrivedCase>
{
};

TEST_P(NeverArrivedTest, OnlyForAnOrderNeverShown)
{
    const NeverArrivedCase &c = GetParam();
    setReceipt(10);
    client->unknownOrderLimit = std::chrono::milliseconds(0);
    const QByteArray unknown = R"({"error":{"code":"order_not_found","text":"Нет заказа"}})";
    transport->enqueueJson(c.createHttp, "{}");
    transport->enqueueJson(c.firstPollHttp, c.firstPoll);
    for (int poll = 0; poll < 4; ++poll)
        transport->enqueueJson(404, unknown);
    transport->enqueueJson(200, R"({"order":{"status":"completed","amount":10}})");

    const RequestResult result = client->createOffline(PaymentProcessingRequest());
    if (c.neverArrived) {
        EXPECT_EQ(result.message.key(), QStringLiteral("velmorOrderNeverArrived"));
        EXPECT_EQ(Singleton<DBQueueBroker>::instance->pendingMessages().size(), 1);
    } else {
        EXPECT_EQ(result.orderStatus, velmor::Completed);
        EXPECT_TRUE(Singleton<DBQueueBroker>::instance->pendingMessages().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NeverArrivedTest,
    testing::Values(
        NeverArrivedCase{"CreateAnswered200", 200, 404, R"({"error":{"code":"order_not_found"}})",
                         false},
        NeverArrivedCase{"ShownByAPoll", 504, 200, R"({"order":{"status":"approved"}})", false},
        NeverArrivedCase{"NeverShown", 504, 404, R"({"error":{"code":"order_not_found"}})", true}),
    [](const testing::TestParamInfo<NeverArrivedCase> &caseInfo) {
        return std::string(caseInfo.param.name);
    });

TEST_F(InterfaceTest, UninterruptedWaitKeepsPollingThroughServiceErrors)
{
    transport->enqueueJson(404, R"({"error":{"code":"order_not_found","text":"Нет заказа"}})");
    transport->enqueueJson(404, R"({"error":{"code":"order_not_found","text":"Нет заказа"}})");
    transport->enqueueJson(200, R"({"order":{"status":"completed"}})");
    EXPECT_EQ(client->waitForComplete(QStringLiteral("o")).orderStatus, velmor::Completed);
    EXPECT_EQ(transport->exchanges().size(), 3);
}

TEST_F(InterfaceTest, UnreadableAnswersToCancelAndRefundAreQueued)
{
    addItem(1, 1, 10);
    client->setCurrentId(QStringLiteral("o-4"));
    transport->enqueueJson(200, "not json");
    EXPECT_EQ(client->cancel(false).orderStatus, velmor::Canceled);

    PaymentProcessingRequest refund;
    refund.setRequestType(3);
    refund.setRrn(QStringLiteral("o-4"));
    const RequestResult result = client->refund(refund);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.message.key(), QStringLiteral("velmorCancelQueued"));
    EXPECT_EQ(Singleton<DBQueueBroker>::instance->pendingMessages().size(), 2);
}

} // namespace
