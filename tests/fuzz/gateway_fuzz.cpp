// The gateway exchanges against a scripted peer: whatever the gateway sends
// back, in whatever pieces, the login check, the submission (with its
// diagnosis) and the account query end with a code of their documented set,
// within their documented waits, and no request goes out while bytes of an
// earlier reply are still waiting to be read.
//
// Input: byte 0 picks the exchange, byte 1 holds flags (bit 0: no
// recipients, bit 1: the first connect fails, bit 2: later connects fail,
// bits 3..7: the serial). Then one record per poll of the client: a length
// byte, a control byte (bit 0: the peer closes after this piece, bit 1: the
// next write fails) and that many reply bytes. When the input ends, nothing
// more arrives.
//
// The exchanges' pauses are counted here instead of slept (this SleepMs takes
// the library's place in this program), so a run costs no wall time and the
// waits' total can be checked against its bound.
#include "fuzzsupport.h"

#include "gateway/tcpclient.h"
#include "gateway/xroshot.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

int64_t g_sleptMs = 0;

}  // namespace

namespace kemsa {

void SleepMs(int ms)
{
    if (ms > 0)
        g_sleptMs += ms;
}

}  // namespace kemsa

namespace {

using kemsa::fuzz::Fail;

class ScriptedGateway : public kemsa::TcpClient {
public:
    ScriptedGateway(std::string_view script, bool firstConnectFails, bool laterConnectsFail)
        : script_(script), firstConnectFails_(firstConnectFails),
          laterConnectsFail_(laterConnectsFail)
    {
    }

    bool IsConnected() const override { return connected_ && !peerClosed_; }
    void Disconnect() override
    {
        connected_ = false;
        peerClosed_ = false;
        buffer_.clear();
    }
    void SetHost(const std::string&) override {}
    void SetPort(int) override {}
    bool Connect(int timeoutMs) override
    {
        if (timeoutMs < 0)
            Fail("negative connect timeout");
        const bool fails = connects_++ == 0 ? firstConnectFails_ : laterConnectsFail_;
        if (fails)
            return false;
        connected_ = true;
        peerClosed_ = false;
        return true;
    }
    bool CheckForDisconnect() override { return IsConnected(); }
    int Poll() override
    {
        ++polls_;
        if (!connected_ || peerClosed_ || script_.size() < 2)
            return 0;
        const std::size_t length = static_cast<unsigned char>(script_[0]);
        const auto control = static_cast<unsigned char>(script_[1]);
        script_.remove_prefix(2);
        const std::string_view piece = script_.substr(0, std::min(length, script_.size()));
        script_.remove_prefix(piece.size());
        buffer_.append(piece);
        peerClosed_ = control & 1;
        nextWriteFails_ = control & 2;
        return static_cast<int>(piece.size());
    }
    std::string ReadExact(int n) override
    {
        if (n < 1)
            return {};
        const std::size_t taken = std::min(static_cast<std::size_t>(n), buffer_.size());
        std::string out = buffer_.substr(0, taken);
        buffer_.erase(0, taken);
        return out;
    }
    bool WriteNow(const std::string& bytes) override
    {
        if (!IsConnected())
            return false;
        // Every request is judged by the reply that follows it alone.
        if (!buffer_.empty())
            Fail("a request went out with an earlier reply's bytes unread");
        if (nextWriteFails_) {
            nextWriteFails_ = false;
            return false;
        }
        (void)bytes;
        return true;
    }

    int Polls() const { return polls_; }

private:
    std::string_view script_;
    bool firstConnectFails_;
    bool laterConnectsFail_;
    int connects_ = 0;
    int polls_ = 0;
    bool connected_ = false;
    bool peerClosed_ = false;
    bool nextWriteFails_ = false;
    std::string buffer_;
};

bool IsOneOf(int32_t code, std::initializer_list<int32_t> set)
{
    return std::find(set.begin(), set.end(), code) != set.end();
}

// One reply wait: the pause, then at most ReplyWaitMs of 100 ms polls.
int64_t WaitBound(const kemsa::TSMSMClass& gw, int pauseMs)
{
    return pauseMs + gw.ReplyWaitMs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const int op = static_cast<unsigned char>(input[0]) % 3;
    const auto flags = static_cast<unsigned char>(input[1]);
    ScriptedGateway client(input.substr(2), flags & 2, flags & 4);
    kemsa::TSMSMClass gw;
    gw.SendTime = "202601011200";
    g_sleptMs = 0;

    const std::string host = "127.0.0.1";
    const std::string port = "9400";
    int64_t bound = 0;
    int exchanges = 0;
    if (op == 0) {
        const int32_t r = gw.CheckLogin(client, 1000, host, port, "demo", "secret");
        FUZZ_CHECK(IsOneOf(r, {1, -1, -2, -3, -10}), std::to_string(r));
        if (r == 1)
            FUZZ_CHECK(client.IsConnected(), "login accepted on a closed connection");
        bound = WaitBound(gw, gw.SendPauseMs);
        exchanges = 1;
    } else if (op == 1) {
        const int32_t serial = (flags >> 3) - 15;
        constexpr int32_t kUntouched = 0x5A5A5A5A;
        int32_t resultCode = kUntouched;
        const std::string recipients = (flags & 1) ? "" : "Kim:010-1234-5678;Lee:0109876543";
        const int32_t r = gw.SubmitMessage(client, host, port, "demo", "secret", recipients,
                                           "0101112222", "hello there", serial, resultCode);
        FUZZ_CHECK(IsOneOf(r, {1, -1, -2, -3, -5, -10, -20, -21, -40}), std::to_string(r));
        if (r == 1)
            FUZZ_CHECK(resultCode == 0, std::to_string(resultCode));
        // Login, submission, login again and the query.
        bound = 3 * WaitBound(gw, gw.SendPauseMs) + WaitBound(gw, gw.SendPauseMs);
        exchanges = 4;
    } else {
        if (!client.Connect(1000))
            return 0;
        std::string first = "unset";
        std::string second = "unset";
        const int32_t r = gw.QueryAccount(client, gw.SendPauseMs, "demo", 3, first, second);
        FUZZ_CHECK(IsOneOf(r, {1, -10}), std::to_string(r));
        if (r == 1) {
            for (const std::string& v : {first, second}) {
                FUZZ_CHECK(v.size() <= 2, v);
                FUZZ_CHECK(v.empty() || (static_cast<unsigned char>(v.front()) > 32 &&
                                         static_cast<unsigned char>(v.back()) > 32),
                           kemsa::fuzz::Hex(v));
            }
        }
        bound = WaitBound(gw, gw.SendPauseMs);
        exchanges = 1;
    }
    FUZZ_CHECK(g_sleptMs <= bound, std::to_string(g_sleptMs) + " ms waited");
    // 50 polls per wait at most, and one more before each request.
    FUZZ_CHECK(client.Polls() <= exchanges * (gw.ReplyWaitMs / 100 + 2),
               std::to_string(client.Polls()) + " polls");
    return 0;
}
