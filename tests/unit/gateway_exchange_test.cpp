// The gateway exchanges against a scripted gateway on 127.0.0.1.
//
// The fake gateway runs in a thread of its own: the client sleeps between its
// polls without processing events, and a reply that arrives in pieces needs a
// peer that keeps writing meanwhile.
#include "app/network.h"
#include "gateway/tcpclient.h"
#include "gateway/xroshot.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace kemsa;

namespace {

// One piece of a reply, written `delayMs` after the request arrived.
struct Piece {
    int delayMs;
    QByteArray bytes;
};

// What the gateway does with one request: write the pieces, then maybe close.
struct Step {
    std::vector<Piece> pieces;
    bool closeAfter = false;
};

struct Request {
    int connection;  // 1 for the first connection accepted, 2 for the next, ...
    QByteArray bytes;
    int Type() const { return static_cast<uint8_t>(bytes.at(3)); }
};

// The fake gateway runs on a QThread of its own. Now and then (about one run
// in twenty) Qt keeps that thread's data referenced after the thread has ended
// and every object of the fixture is gone, and the leak checker reports the
// thread data and its posted-event list, allocated in the fixture's
// constructor. Nothing of the client under test is involved: that report is
// left out, and allocations keep full stacks (Qt has no frame pointers) so
// that the fixture's frame is seen.
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:FakeGateway\n";
}

class FakeGateway {
public:
    FakeGateway()
    {
        context_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &context_, [this] { Listen(); }, Qt::BlockingQueuedConnection);
    }

    ~FakeGateway()
    {
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                delete server_;  // also its accepted sockets
                server_ = nullptr;
                // Timers of the deleted sockets delete themselves later; run
                // that now, before this thread's loop ends and leaves them.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                context_.moveToThread(QCoreApplication::instance()->thread());
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
        // Calls queued to the context while it lived in the server thread
        // moved with it: deliver them, or they keep that thread's data alive.
        QCoreApplication::sendPostedEvents(&context_);
    }

    std::string Port() const { return std::to_string(port_); }

    // Steps are used in the order the requests arrive, over all connections;
    // a request without a step gets no answer.
    void Script(std::vector<Step> steps)
    {
        std::lock_guard lock(mutex_);
        steps_.assign(steps.begin(), steps.end());
    }

    // The requests received so far, after waiting (bounded) for `count` of them.
    std::vector<Request> Requests(size_t count = 0)
    {
        std::unique_lock lock(mutex_);
        received_.wait_for(lock, std::chrono::seconds(5),
                           [&] { return requests_.size() >= count; });
        return requests_;
    }

private:
    void Listen()
    {
        server_ = new QTcpServer;
        server_->listen(QHostAddress::LocalHost, 0);
        port_ = server_->serverPort();
        QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
            while (QTcpSocket* socket = server_->nextPendingConnection()) {
                const int connection = ++connections_;
                auto pending = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket, connection, pending] {
                                     *pending += socket->readAll();
                                     TakeRequests(socket, connection, *pending);
                                 });
            }
        });
    }

    // Every request is a 102-byte header whose offsets 100..101 give the
    // length of what follows.
    void TakeRequests(QTcpSocket* socket, int connection, QByteArray& pending)
    {
        while (pending.size() >= 102) {
            const int length = 102 + ((static_cast<uint8_t>(pending.at(100)) << 8) |
                                      static_cast<uint8_t>(pending.at(101)));
            if (pending.size() < length)
                return;
            Step step;
            bool scripted = false;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back({connection, pending.left(length)});
                if (!steps_.empty()) {
                    step = steps_.front();
                    steps_.pop_front();
                    scripted = true;
                }
            }
            received_.notify_all();
            pending.remove(0, length);
            if (scripted)
                Perform(socket, step);
        }
    }

    static void Perform(QTcpSocket* socket, const Step& step)
    {
        if (step.pieces.empty() && step.closeAfter) {
            socket->disconnectFromHost();
            return;
        }
        for (size_t i = 0; i < step.pieces.size(); ++i) {
            const bool last = i + 1 == step.pieces.size();
            const bool close = last && step.closeAfter;
            const QByteArray bytes = step.pieces[i].bytes;
            QTimer::singleShot(step.pieces[i].delayMs, socket, [socket, bytes, close] {
                socket->write(bytes);
                if (close)
                    socket->disconnectFromHost();  // after the written bytes
            });
        }
    }

    QThread thread_;
    QObject context_;
    QTcpServer* server_ = nullptr;  // lives in the gateway thread
    quint16 port_ = 0;
    int connections_ = 0;

    std::mutex mutex_;
    std::condition_variable received_;
    std::deque<Step> steps_;
    std::vector<Request> requests_;
};

void PutBe32(QByteArray& bytes, int offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>(value >> (24 - 8 * i));
}

QByteArray LoginReply(uint8_t verdict)
{
    QByteArray reply(102, '\0');
    reply[97] = static_cast<char>(verdict);
    return reply;
}

QByteArray SubmitReply(int32_t serial, int32_t resultCode, int32_t replyCount)
{
    QByteArray reply(118, '\0');
    PutBe32(reply, 94, static_cast<uint32_t>(resultCode));
    PutBe32(reply, 102, static_cast<uint32_t>(serial));
    PutBe32(reply, 106, static_cast<uint32_t>(replyCount));
    return reply;
}

// Billing kind and plan, two characters each.
QByteArray QueryReply(const QByteArray& first, const QByteArray& second)
{
    QByteArray reply(110, '\0');
    reply.replace(102, 2, first.leftJustified(2, '\0', true));
    reply.replace(104, 2, second.leftJustified(2, '\0', true));
    return reply;
}

Step Reply(const QByteArray& bytes)
{
    return {{{0, bytes}}, false};
}
Step ReplyThenClose(const QByteArray& bytes)
{
    return {{{0, bytes}}, true};
}
Step CloseAtOnce()
{
    return {{}, true};
}
// The first `split` bytes at once, the rest `laterMs` later (never when laterMs < 0).
Step InPieces(const QByteArray& bytes, int split, int laterMs)
{
    Step step{{{0, bytes.left(split)}}, false};
    if (laterMs >= 0)
        step.pieces.push_back({laterMs, bytes.mid(split)});
    return step;
}

std::string Text(const QByteArray& bytes, int offset, int n)
{
    return bytes.mid(offset, n).toStdString();
}

std::vector<int> Types(const std::vector<Request>& requests)
{
    std::vector<int> types;
    for (const auto& r : requests)
        types.push_back(r.Type());
    return types;
}

std::vector<int> Connections(const std::vector<Request>& requests)
{
    std::vector<int> connections;
    for (const auto& r : requests)
        connections.push_back(r.connection);
    return connections;
}

// A port on which nothing listens any more.
std::string ClosedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return std::to_string(server.serverPort());
}

// Waits, processing events, until `condition` holds or `timeoutMs` has passed.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

constexpr char kHost[] = "127.0.0.1";
constexpr char kUser[] = "alice";
constexpr char kPassword[] = "pw-of-alice";
constexpr int32_t kUntouched = 12345;

class GatewayExchange : public ::testing::Test {
protected:
    GatewayExchange()
    {
        gw.SendPauseMs = 50;
        gw.ReplyWaitMs = 500;
    }

    int32_t Login() { return gw.CheckLogin(*tcp, 1000, kHost, gateway.Port(), kUser, kPassword); }

    int32_t Submit(const std::string& recipients, const std::string& message, int32_t& resultCode)
    {
        return gw.SubmitMessage(*tcp, kHost, gateway.Port(), kUser, kPassword, recipients,
                                "0212345678", message, 1, resultCode);
    }

    FakeGateway gateway;
    std::unique_ptr<TcpClient> tcp = MakeQtTcpClient();
    TSMSMClass gw;
};

}  // namespace

TEST(QtTcpClient, ConnectFailsCleanlyWithoutAListeningPeer)
{
    const struct {
        std::string host;
        int port;
    } cases[] = {
        {kHost, 0},
        {kHost, std::stoi(ClosedPort())},
        {"no-such-host.invalid", 9400},
        {"", 9400},
    };
    auto tcp = MakeQtTcpClient();
    for (const auto& c : cases) {
        tcp->SetHost(c.host);
        tcp->SetPort(c.port);
        EXPECT_FALSE(tcp->Connect(2000)) << c.host << ':' << c.port;
        EXPECT_FALSE(tcp->IsConnected());
        EXPECT_FALSE(tcp->CheckForDisconnect());
        EXPECT_EQ(tcp->Poll(), 0);
    }
}

TEST(QtTcpClient, BytesReceivedBeforeThePeerClosedStayReadable)
{
    FakeGateway gateway;
    const QByteArray answer = "first part|second part";
    gateway.Script({ReplyThenClose(answer)});
    auto tcp = MakeQtTcpClient();
    tcp->SetHost(kHost);
    tcp->SetPort(std::stoi(gateway.Port()));
    ASSERT_TRUE(tcp->Connect(2000));
    ASSERT_TRUE(tcp->CheckForDisconnect());
    ASSERT_TRUE(tcp->WriteNow(std::string(102, '\0')));  // a request with an empty body

    ASSERT_TRUE(WaitUntil([&] { return !tcp->CheckForDisconnect(); }));
    EXPECT_FALSE(tcp->IsConnected());
    // The bytes came in while the client waited and checked, not in a poll;
    // the next poll still reports them, once.
    EXPECT_EQ(tcp->Poll(), answer.size());
    EXPECT_EQ(tcp->Poll(), 0);
    EXPECT_EQ(tcp->ReadExact(0), "");
    EXPECT_EQ(tcp->ReadExact(11), "first part|");
    EXPECT_EQ(tcp->ReadExact(100), "second part");
    EXPECT_EQ(tcp->ReadExact(1), "");
    EXPECT_EQ(gateway.Requests(1).size(), 1u);
}

TEST(QtTcpClient, DisconnectDropsBufferedBytes)
{
    FakeGateway gateway;
    gateway.Script({Reply("unread")});
    auto tcp = MakeQtTcpClient();
    tcp->SetHost(kHost);
    tcp->SetPort(std::stoi(gateway.Port()));
    ASSERT_TRUE(tcp->Connect(2000));
    ASSERT_TRUE(tcp->WriteNow(std::string(102, '\0')));
    int arrived = 0;
    ASSERT_TRUE(WaitUntil([&] { return (arrived += tcp->Poll()) >= 6; }));

    tcp->Disconnect();
    EXPECT_FALSE(tcp->IsConnected());
    EXPECT_EQ(tcp->Poll(), 0);
    EXPECT_EQ(tcp->ReadExact(6), "");
    tcp->Disconnect();  // harmless when closed
}

TEST_F(GatewayExchange, LoginIsJudgedByTheVerdictByteOfACompleteReply)
{
    const struct {
        const char* name;
        Step step;
        int32_t expected;
    } cases[] = {
        {"accepted", Reply(LoginReply(0)), 1},
        {"name rejected", Reply(LoginReply(16)), -2},
        {"password rejected", Reply(LoginReply(17)), -2},
        {"rejected otherwise", Reply(LoginReply(3)), -3},
        {"reply ends at the verdict", Reply(LoginReply(0).left(98)), 1},
        {"reply ends before the verdict", Reply(LoginReply(0).left(97)), -10},
        {"verdict arrives later", InPieces(LoginReply(3), 50, 200), -3},
        {"rest never arrives", InPieces(LoginReply(0), 50, -1), -10},
        {"no reply", Step{}, -10},
        {"peer closes after the login", CloseAtOnce(), -10},
        {"peer closes after its reply", ReplyThenClose(LoginReply(0)), -10},
    };
    for (const auto& c : cases) {
        gateway.Script({c.step});
        EXPECT_EQ(Login(), c.expected) << c.name;
    }

    const auto requests = gateway.Requests(std::size(cases));
    ASSERT_EQ(requests.size(), std::size(cases));
    for (const auto& login : requests) {
        ASSERT_EQ(login.bytes.size(), 216);
        EXPECT_EQ(Text(login.bytes, 0, 4), std::string("\x00\x01\x00\x02", 4));
        EXPECT_EQ(Text(login.bytes, 102, 6), std::string("alice\0", 6));
        EXPECT_EQ(Text(login.bytes, 122, 12), std::string("pw-of-alice\0", 12));
    }
    // Every login check opens a connection of its own.
    EXPECT_EQ(requests.back().connection, static_cast<int>(std::size(cases)));
}

TEST_F(GatewayExchange, LoginLeavesTheConnectionOpen)
{
    gateway.Script({Reply(LoginReply(0))});
    ASSERT_EQ(Login(), 1);
    EXPECT_TRUE(tcp->IsConnected());
}

TEST_F(GatewayExchange, UnreachableGatewayFailsLoginAndSubmission)
{
    const std::string port = ClosedPort();
    EXPECT_EQ(gw.CheckLogin(*tcp, 1000, kHost, port, kUser, kPassword), -10);
    EXPECT_EQ(gw.CheckLogin(*tcp, 1000, kHost, "not a port", kUser, kPassword), -10);
    int32_t resultCode = kUntouched;
    EXPECT_EQ(
        gw.SubmitMessage(*tcp, kHost, port, kUser, kPassword, "Kim:010", "", "hi", 1, resultCode),
        -10);
    EXPECT_EQ(resultCode, kUntouched);
}

TEST_F(GatewayExchange, SubmissionOutcomeAndDiagnosis)
{
    const Step ok = Reply(LoginReply(0));
    const struct {
        const char* name;
        std::vector<Step> script;
        int32_t expected;
        int32_t resultCode;
        std::vector<int> types;  // request types the gateway saw, in order
    } cases[] = {
        {"accepted", {ok, Reply(SubmitReply(1, 0, 3))}, 1, 0, {2, 20}},
        {"accepted, reply in pieces", {ok, InPieces(SubmitReply(1, 0, 1), 60, 200)}, 1, 0, {2, 20}},
        {"login rejected", {Reply(LoginReply(17))}, -2, kUntouched, {2}},
        {"refused, Pro plan billed with the phone",
         {ok, Reply(SubmitReply(1, 7, 1)), ok, Reply(QueryReply("2", "23"))},
         -3,
         7,
         {2, 20, 2, 3}},
        {"refused, other Pro plan",
         {ok, Reply(SubmitReply(1, 7, 1)), ok, Reply(QueryReply(" 2", "24"))},
         -3,
         7,
         {2, 20, 2, 3}},
        {"refused, not billed with the phone",
         {ok, Reply(SubmitReply(1, 7, 1)), ok, Reply(QueryReply("1", "23"))},
         -20,
         7,
         {2, 20, 2, 3}},
        {"refused, not a Pro plan",
         {ok, Reply(SubmitReply(1, 7, 1)), ok, Reply(QueryReply("2", "10"))},
         -21,
         7,
         {2, 20, 2, 3}},
        {"refused, no query reply", {ok, Reply(SubmitReply(1, 7, 1)), ok}, -3, 7, {2, 20, 2, 3}},
        {"refused, query reply without its values",
         {ok, Reply(SubmitReply(1, 7, 1)), ok, Reply(QueryReply("1", "10").left(105))},
         -3,
         7,
         {2, 20, 2, 3}},
        {"refused, diagnosis login fails",
         {ok, Reply(SubmitReply(1, 7, 1)), Reply(LoginReply(17))},
         -3,
         7,
         {2, 20, 2}},
        {"no reply count",
         {ok, Reply(SubmitReply(1, 0, 0)), ok, Reply(QueryReply("2", "23"))},
         -3,
         0,
         {2, 20, 2, 3}},
        {"wrong serial",
         {ok, Reply(SubmitReply(5, 0, 3)), ok, Reply(QueryReply("2", "23"))},
         -3,
         kUntouched,
         {2, 20, 2, 3}},
        {"reply cut short",
         {ok, Reply(SubmitReply(1, 0, 3).left(109)), ok, Reply(QueryReply("2", "23"))},
         -5,
         kUntouched,
         {2, 20, 2, 3}},
        {"peer closes after the submission",
         {ok, CloseAtOnce(), ok, Reply(QueryReply("2", "23"))},
         -5,
         kUntouched,
         {2, 20, 2, 3}},
        {"peer closes after its reply",
         {ok, ReplyThenClose(SubmitReply(1, 0, 3)), ok, Reply(QueryReply("1", "23"))},
         -20,
         kUntouched,
         {2, 20, 2, 3}},
    };
    for (const auto& c : cases) {
        FakeGateway fresh;  // request log of this case alone
        fresh.Script(c.script);
        int32_t resultCode = kUntouched;
        EXPECT_EQ(gw.SubmitMessage(*tcp, kHost, fresh.Port(), kUser, kPassword, "Kim:010-1111-2222",
                                   "0212345678", "hello", 1, resultCode),
                  c.expected)
            << c.name;
        EXPECT_EQ(resultCode, c.resultCode) << c.name;
        const auto requests = fresh.Requests(c.types.size());
        EXPECT_EQ(Types(requests), c.types) << c.name;
        // The diagnosis logs in again on a new connection and asks there.
        if (c.types.size() == 4) {
            EXPECT_EQ(Connections(requests), (std::vector<int>{1, 1, 2, 2})) << c.name;
        }
    }
}

TEST_F(GatewayExchange, EmptyRecipientsSendNoSubmissionButAreDiagnosed)
{
    const Step ok = Reply(LoginReply(0));
    gateway.Script({ok, ok, Reply(QueryReply("1", "23"))});
    int32_t resultCode = kUntouched;
    EXPECT_EQ(Submit("", "hello", resultCode), -20);
    EXPECT_EQ(resultCode, kUntouched);
    EXPECT_EQ(Types(gateway.Requests(3)), (std::vector<int>{2, 2, 3}));

    FakeGateway quiet;  // the diagnosis has nothing to add
    quiet.Script({ok, ok, Reply(QueryReply("2", "23"))});
    EXPECT_EQ(gw.SubmitMessage(*tcp, kHost, quiet.Port(), kUser, kPassword, "", "", "hello", 1,
                               resultCode),
              -5);
}

TEST_F(GatewayExchange, SubmissionCarriesTitleRecipientsAndWholeMessage)
{
    gateway.Script({Reply(LoginReply(0)), Reply(SubmitReply(1, 0, 2))});
    gw.SendTime = "202405061530";
    const std::string message = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHI";  // 45 bytes
    ASSERT_EQ(message.size(), 45u);
    int32_t resultCode = kUntouched;
    ASSERT_EQ(Submit("Kim:010-1111-2222;Lee:011 333 4444", message, resultCode), 1);
    EXPECT_EQ(resultCode, 0);
    EXPECT_TRUE(tcp->IsConnected());

    const auto requests = gateway.Requests(2);
    ASSERT_EQ(requests.size(), 2u);
    const QByteArray& submission = requests[1].bytes;
    const std::string recipients = "Kim:01011112222;Lee:0113334444;";
    ASSERT_EQ(submission.size(), 223 + static_cast<int>(recipients.size() + message.size()));
    EXPECT_EQ(Text(submission, 0, 4), std::string("\x00\x01\x00\x14", 4));
    EXPECT_EQ(Text(submission, 4, 6), std::string("alice\0", 6));
    EXPECT_EQ(Text(submission, 102, 4), std::string("\x00\x00\x00\x01", 4));
    // The title field holds the first 30 bytes and nothing more.
    EXPECT_EQ(Text(submission, 112, 50), message.substr(0, 30) + std::string(20, '\0'));
    EXPECT_EQ(Text(submission, 162, 13), std::string("202405061530\0", 13));
    EXPECT_EQ(Text(submission, 177, 11), std::string("0212345678\0", 11));
    EXPECT_EQ(Text(submission, 199, 12),
              std::string("\x00\x00\x00\x02\x00\x00\x00\x1F\x00\x00\x00\x2D", 12));
    EXPECT_EQ(Text(submission, 223, static_cast<int>(recipients.size() + message.size())),
              recipients + message);
}

TEST_F(GatewayExchange, QueryAccountReadsTwoTrimmedValues)
{
    const struct {
        const char* name;
        Step step;
        int32_t expected;
        std::string first;
        std::string second;
    } cases[] = {
        {"values", Reply(QueryReply("2", "23")), 1, "2", "23"},
        {"padded values", Reply(QueryReply(" 2", "\t5")), 1, "2", "5"},
        {"values in pieces", InPieces(QueryReply("1", "10"), 103, 200), 1, "1", "10"},
        {"second value missing", Reply(QueryReply("1", "10").left(105)), -10, "old", "old"},
        {"no reply", Step{}, -10, "old", "old"},
        {"peer closes", CloseAtOnce(), -10, "old", "old"},
    };
    for (const auto& c : cases) {
        gateway.Script({Reply(LoginReply(0)), c.step});
        ASSERT_EQ(Login(), 1) << c.name;
        std::string first = "old";
        std::string second = "old";
        EXPECT_EQ(gw.QueryAccount(*tcp, 50, kUser, 3, first, second), c.expected) << c.name;
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(second, c.second) << c.name;
    }
    const auto requests = gateway.Requests(2 * std::size(cases));
    ASSERT_EQ(requests.size(), 2 * std::size(cases));
    const QByteArray& query = requests[1].bytes;
    ASSERT_EQ(query.size(), 102);
    EXPECT_EQ(Text(query, 0, 10), std::string("\x00\x01\x00\x03"
                                              "alice\0",
                                              10));
    EXPECT_EQ(Text(query, 100, 2), std::string("\x00\x00", 2));
}
