// The HTTP form route: the address, the form body, and real posts to a
// recording HTTP server on 127.0.0.1 (tests/support/http_recorder.py).
#include "gateway/httproute.h"

#include "core/codepage.h"
#include "support/httprecorder.h"
#include "support/testutil.h"

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using kemsa::test::Answer;
using kemsa::test::Hex;
using kemsa::test::HttpRecorder;
using kemsa::test::Redirect;
using kemsa::test::Request;

namespace kemsa {
namespace {

// The User-Agent that every post must carry, compared exactly.
constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; Windows 98)";

TEST(CompleteFormAddress, Table)
{
    struct Case {
        std::string address;
        std::string expected;
    };
    const Case cases[] = {
        {"http://cgi.example.com/send.cgi", "http://cgi.example.com/send.cgi"},
        {"HTTP://CGI.EXAMPLE.COM/SEND.CGI", "HTTP://CGI.EXAMPLE.COM/SEND.CGI"},
        {"Http://x/y", "Http://x/y"},
        {"https://cgi.example.com/send", "https://cgi.example.com/send"},
        {"HtTpS://x", "HtTpS://x"},
        {"cgi.example.com", "http://cgi.example.com"},
        {"cgi.example.com:8080/sms/send.cgi", "http://cgi.example.com:8080/sms/send.cgi"},
        {"127.0.0.1:8080/x?a=1", "http://127.0.0.1:8080/x?a=1"},
        // A "://" later in the address is no scheme of its own.
        {"cgi.example.com/go?to=http://x", "http://cgi.example.com/go?to=http://x"},
        {"://x", "http://://x"},
        {"", "http://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(CompleteFormAddress(c.address), c.expected);
    }
}

// These are the seven form fields, in the order that BuildSendForm takes them.
struct FormValues {
    std::string id, pw, inum, retnum, sendstr, sendtime, smsnum;
};

std::string Form(const FormValues& v)
{
    return BuildSendForm(v.id, v.pw, v.inum, v.retnum, v.sendstr, v.sendtime, v.smsnum);
}

// The body is the name=value pairs joined by & in a fixed order. Values holding &, =, %, / or
// spaces appear as their raw bytes.
TEST(BuildSendForm, ValuesGoInAsTheirBytes)
{
    struct Case {
        FormValues values;
        std::string expected;
    };
    const Case cases[] = {
        {{"user01", "secret", "0101", "0202", "hello", "200412251210", "TOM:010;"},
         "id=user01&pw=secret&inum=0101&retnum=0202&sendstr=hello&sendtime=200412251210"
         "&smsnum=TOM:010;"},
        {{"a&b", "p=w", "01/2", "x y", "50% & more=/?", "1230", "A:1;B:2;"},
         "id=a&b&pw=p=w&inum=01/2&retnum=x y&sendstr=50% & more=/?&sendtime=1230"
         "&smsnum=A:1;B:2;"},
        {{Ks("홍길동"), "pw", "1", "2", Ks("안녕 똠방각하 & 잘가"), "200412251210",
          Ks("홍길동:01199991111;똠:0194442222;")},
         "id=" + Ks("홍길동") + "&pw=pw&inum=1&retnum=2&sendstr=" + Ks("안녕 똠방각하 & 잘가") +
             "&sendtime=200412251210&smsnum=" + Ks("홍길동:01199991111;똠:0194442222;")},
        {{"", "", "", "", "", "", ""}, "id=&pw=&inum=&retnum=&sendstr=&sendtime=&smsnum="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(Hex(Form(c.values)), Hex(c.expected));
    }
    // No escaping: the Korean bytes are there as they are.
    EXPECT_NE(Form(cases[2].values).find("\xC8\xAB"), std::string::npos);  // 홍
}

// Each path on the recording server gives a fixed answer body, with an optional HTTP status, or a
// redirect to /ok.
QJsonObject Routes()
{
    return QJsonObject{
        {"/ok", Answer("OK/1/sent")},
        {"/ok-crlf", Answer("result/1\r\n")},
        {"/ok-korean", Answer(Ks("전송/ 1 /완료"))},
        {"/blank", Answer("OK/ /x")},
        {"/empty", Answer("OK//x")},
        {"/trailing", Answer("OK/")},
        {"/word", Answer("OK/sent/x")},
        {"/refused", Answer("NO/-3/refused")},
        {"/noslash", Answer("sent")},
        {"/nothing", Answer("")},
        {"/server-error", Answer("OK/1/x", 500)},
        {"/not-found", Answer("OK/1/x", 404)},
        {"/moved", Redirect(302, "/ok")},
        {"/moved-keep", Redirect(307, "/ok")},
    };
}

// The password and message hold &, = and /, and the message and numbers hold non-ASCII bytes, so
// the posted body shows that nothing was escaped.
const FormValues kSend{"user01",
                       "p&w=1",
                       "0101",
                       "0202",
                       Ks("안녕 & 잘가 a=b/c"),
                       "200412251210",
                       Ks("홍길동:010;TOM:011;")};

// SendViaHttp fills in both the answer text and the code through its reference parameters.
void Send(const std::string& address, int32_t& code, std::string& response)
{
    SendViaHttp(response, address, kSend.id, kSend.pw, kSend.inum, kSend.retnum, kSend.sendstr,
                kSend.sendtime, kSend.smsnum, code);
}

TEST(SendViaHttp, TheSecondFieldOfTheAnswerIsTheCode)
{
    HttpRecorder server(Routes());
    ASSERT_TRUE(server.ok());
    struct Case {
        const char* path;
        int32_t code;
        std::string response;
    };
    // The code is read from the second slash-separated field, and spaces around it are allowed:
    // "OK/1/sent" and "/ 1 /" both give 1. An empty or blank field, or no slash at all, gives -4.
    // A word gives 0. An HTTP error status gives -1 with "connect error" in place of the body.
    const Case cases[] = {
        {"/ok", 1, "OK/1/sent"},
        {"/ok-crlf", 1, "result/1\r\n"},
        {"/ok-korean", 1, Ks("전송/ 1 /완료")},
        {"/blank", -4, "OK/ /x"},
        {"/empty", -4, "OK//x"},
        {"/trailing", -4, "OK/"},
        {"/word", 0, "OK/sent/x"},
        {"/refused", -3, "NO/-3/refused"},
        {"/noslash", -4, "sent"},
        {"/nothing", -4, ""},
        // An HTTP error status is a failed post.
        {"/server-error", -1, "connect error"},
        {"/not-found", -1, "connect error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Both outputs start with stale values, so each case shows that they are overwritten.
        int32_t code = 99;
        std::string response = "stale";
        Send(server.Url(c.path), code, response);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(Hex(response), Hex(c.response));
    }
    // One request per case means no post is retried.
    EXPECT_EQ(server.Requests().size(), std::size(cases));
}

TEST(SendViaHttp, PostsTheFormBytesWithTheClassicHeaders)
{
    HttpRecorder server(Routes());
    ASSERT_TRUE(server.ok());
    int32_t code = 0;
    std::string response;
    Send(server.Url("/ok"), code, response);
    EXPECT_EQ(code, 1);

    const std::vector<Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const Request& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/ok");
    const std::string expected =
        "id=user01&pw=p&w=1&inum=0101&retnum=0202&sendstr=" + Ks("안녕 & 잘가 a=b/c") +
        "&sendtime=200412251210&smsnum=" + Ks("홍길동:010;TOM:011;");
    EXPECT_EQ(Hex(r.body), Hex(expected));
    // Content-Length is the byte length of the raw form body.
    EXPECT_EQ(r.Header("Content-Length"), std::to_string(expected.size()));
    EXPECT_EQ(r.Header("Content-Type"), "text/html");
    EXPECT_EQ(r.Header("User-Agent"), kUserAgent);
    EXPECT_EQ(r.Header("Accept"), "text/html, */*");
}

TEST(SendViaHttp, AnAddressWithoutSchemeOrInCapitalsReachesTheServer)
{
    HttpRecorder server(Routes());
    ASSERT_TRUE(server.ok());
    const std::string url = server.Url("/ok");
    for (const std::string& address : {url.substr(std::string("http://").size()),
                                       "HTTP://" + url.substr(7), "hTtP://" + url.substr(7)}) {
        SCOPED_TRACE(address);
        int32_t code = 0;
        std::string response;
        Send(address, code, response);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(response, "OK/1/sent");
    }
    EXPECT_EQ(server.Requests().size(), 3u);
}

// The form address comes from the settings as CP949 bytes: the request
// carries those bytes (percent-encoded one by one), not a re-encoding of them.
TEST(SendViaHttp, TheAddressKeepsItsCp949Bytes)
{
    // No routes are given; the --body argument supplies the answer for the path posted below.
    HttpRecorder server(QJsonObject{}, {QStringLiteral("--body"), QStringLiteral("OK/1/sent")});
    ASSERT_TRUE(server.ok());
    const std::string target = "/" + Ks("문자") + "/send.cgi?to=" + Ks("한") + "&a=%41";
    int32_t code = 0;
    std::string response;
    Send(server.Url("") + target, code, response);
    EXPECT_EQ(code, 1);

    const std::vector<Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& path = requests[0].path;
    // The path and query up to the second Korean value appear with each byte percent-encoded.
    // Decoding the whole path once must give the original bytes, with %41 read as A.
    EXPECT_EQ(path.substr(0, 32), "/%B9%AE%C0%DA/send.cgi?to=%C7%D1");
    EXPECT_EQ(Hex(QByteArray::fromPercentEncoding(QByteArray::fromStdString(path)).toStdString()),
              Hex("/" + Ks("문자") + "/send.cgi?to=" + Ks("한") + "&a=A"));
}

TEST(SendViaHttp, RedirectsAreFollowed)
{
    HttpRecorder server(Routes());
    ASSERT_TRUE(server.ok());
    for (const char* path : {"/moved", "/moved-keep"}) {
        SCOPED_TRACE(path);
        int32_t code = 0;
        std::string response;
        Send(server.Url(path), code, response);
        EXPECT_EQ(code, 1);
        EXPECT_EQ(response, "OK/1/sent");
    }
    const std::vector<Request> requests = server.Requests();
    // Each redirect costs two requests: the first path, then /ok.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].path, "/moved");
    EXPECT_EQ(requests[1].path, "/ok");
    EXPECT_EQ(requests[2].path, "/moved-keep");
    EXPECT_EQ(requests[3].path, "/ok");
    // A 307 keeps the method and the form.
    EXPECT_EQ(requests[3].method, "POST");
    EXPECT_EQ(Hex(requests[3].body), Hex(requests[2].body));
    // The form resent after the 307 is the same body that BuildSendForm gives for kSend.
    EXPECT_EQ(Hex(requests[2].body), Hex(Form(kSend)));
}

// The form carries the password: a redirect to another scheme, host or port
// is a failure, and the other server never sees the form.
TEST(SendViaHttp, RedirectsToAnotherOriginAreRefused)
{
    HttpRecorder other(Routes());
    ASSERT_TRUE(other.ok());
    struct Case {
        const char* name;
        std::string location;
    };
    const std::vector<Case> cases = {
        {"another port", other.Url("/ok")},
        {"another host name for the same server", "http://localhost:{port}/ok"},
        {"another scheme", "https://127.0.0.1:{port}/ok"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own recorder, whose /moved answers with a 307 to the case's location.
        QJsonObject redirect = Redirect(307, c.location.c_str());
        redirect.insert(QStringLiteral("with_port"), true);
        HttpRecorder server(QJsonObject{{"/moved", redirect}, {"/ok", Answer("OK/1/sent")}});
        ASSERT_TRUE(server.ok());
        int32_t code = 0;
        std::string response;
        Send(server.Url("/moved"), code, response);
        // The redirect makes the post fail as -1 with "connect error", and this server saw only
        // the request for /moved.
        EXPECT_EQ(code, -1);
        EXPECT_EQ(response, "connect error");
        const std::vector<Request> requests = server.Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].path, "/moved");
    }
    // The server on the other port never received a request.
    EXPECT_TRUE(other.Requests().empty());
}

TEST(SendViaHttp, NoServerGivesMinusOneAndConnectError)
{
    // Listening on port 0 takes a free port from the system. Closing it leaves a port where
    // nothing listens.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const std::string url = "http://127.0.0.1:" + std::to_string(probe.serverPort()) + "/ok";
    probe.close();

    int32_t code = 99;
    std::string response = "stale";
    Send(url, code, response);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(response, "connect error");

    std::string text = "stale";
    // PostSendForm on the same address also returns -1 and sets the same text.
    EXPECT_EQ(PostSendForm(url, "a", "b", "c", "d", "e", "f", "g", text), -1);
    EXPECT_EQ(text, "connect error");
}

TEST(PostSendForm, GivesThePostStatusAndTheAnswer)
{
    HttpRecorder server(Routes());
    ASSERT_TRUE(server.ok());
    std::string text;
    // PostSendForm gives 1 for a post the server accepted, whatever the answer says. For this same
    // answer, SendViaHttp's code is 0.
    EXPECT_EQ(PostSendForm(server.Url("/word"), "a", "b", "c", "d", "e", "f", "g", text), 1);
    EXPECT_EQ(text, "OK/sent/x");
    EXPECT_EQ(PostSendForm(server.Url("/server-error"), "a", "b", "c", "d", "e", "f", "g", text),
              -1);
    EXPECT_EQ(text, "connect error");
    const std::vector<Request> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The body uses the same field order as BuildSendForm.
    EXPECT_EQ(requests[0].body, "id=a&pw=b&inum=c&retnum=d&sendstr=e&sendtime=f&smsnum=g");
}

}  // namespace
}  // namespace kemsa
