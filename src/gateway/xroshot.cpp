#include "gateway/xroshot.h"

#include "build_settings.h"
#include "core/clock.h"
#include "core/logging.h"
#include "core/myutill.h"
#include "gateway/tcpclient.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kemsa {

namespace {

// Every text the gateway gets is a fixed-width, 0-terminated field.
constexpr size_t kNameWidth = 20;
constexpr size_t kPasswordWidth = 20;
constexpr size_t kDomainWidth = 32;
constexpr size_t kHeaderCodeWidth = 20;
constexpr size_t kAddressWidth = 24;
constexpr size_t kBannerWidth = 42;
constexpr size_t kTitleWidth = 50;
constexpr size_t kSendTimeWidth = 15;
constexpr size_t kCallbackWidth = 22;

constexpr char kClientAddress[] = "127.0.0.1";
constexpr char kClientBanner[] = "X_MSGGATE V2.00 20030707";

constexpr uint16_t kTypeLogin = 2;
constexpr uint16_t kTypeSubmit = 20;
constexpr uint16_t kLoginBodyLength = 114;
// Header bytes behind the body length field of a submission (offsets 102..222).
constexpr int64_t kSubmitHeaderTail = kSubmitHeaderSize - 102;
constexpr size_t kTitleBytes = 30;

constexpr int kPollStepMs = 100;
// A reply is judged only when the bytes of its judged fields have arrived.
constexpr int kLoginReplyNeeded = 98;    // verdict byte at offset 97
constexpr int kSubmitReplyNeeded = 110;  // reply count at offsets 106..109
constexpr int kQueryReplyNeeded = 106;   // second value at offsets 104..105

// A reply's whole size: it is awaited and read whole, so that no part of it
// is left to be read as the start of the next reply.
constexpr int kLoginReplySize = 102;
constexpr int kSubmitReplyRead = 223;
constexpr int kSubmitReplyKept = 118;
constexpr int kQueryReplySize = 226;

// Copies at most width - 1 bytes, so the field keeps its terminating 0 and
// nothing spills into the next field. The field is already zero-filled.
void PutText(uint8_t* field, size_t width, std::string_view text)
{
    const size_t n = std::min(text.size(), width - 1);
    if (n > 0)
        std::memcpy(field, text.data(), n);
}

// Written byte by byte, so the wire order does not depend on the host's.
void PutBe16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

void PutBe32(uint8_t* at, int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    at[0] = static_cast<uint8_t>(v >> 24);
    at[1] = static_cast<uint8_t>(v >> 16);
    at[2] = static_cast<uint8_t>(v >> 8);
    at[3] = static_cast<uint8_t>(v);
}

int32_t GetBe32(const uint8_t* at)
{
    const uint32_t v = (uint32_t{at[0]} << 24) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 8) |
                       uint32_t{at[3]};
    return static_cast<int32_t>(v);
}

// Writes the fields every request header shares (type, account, domain, code, address).
void PutCommonHeader(uint8_t* packet, uint16_t type, std::string_view userId,
                     std::string_view headerCode)
{
    PutBe16(packet + 0, 1);
    PutBe16(packet + 2, type);
    PutText(packet + 4, kNameWidth, userId);
    PutText(packet + 24, kDomainWidth, build::kServiceDomain);
    PutText(packet + 56, kHeaderCodeWidth, headerCode);
    PutText(packet + 76, kAddressWidth, kClientAddress);
}

// Sends a fixed-size packet as it stands.
template <size_t N> bool WritePacket(TcpClient& client, const std::array<uint8_t, N>& packet)
{
    return client.WriteNow(std::string(reinterpret_cast<const char*>(packet.data()), N));
}

// Pause after a packet, then poll in 100 ms steps until the reply's `size`
// bytes have arrived in all, ReplyWaitMs has passed or the connection is
// gone. Returns the total number of bytes that arrived, or -1 when the
// connection was already closed after the pause.
int WaitForReply(TcpClient& client, int pauseMs, int replyWaitMs, int size)
{
    SleepMs(pauseMs);
    if (!client.CheckForDisconnect())
        return -1;
    int64_t total = std::max(client.Poll(), 0);
    int elapsed = 0;
    while (total < size && elapsed < replyWaitMs && client.IsConnected()) {
        SleepMs(kPollStepMs);
        elapsed += kPollStepMs;
        total += std::max(client.Poll(), 0);
    }
    return static_cast<int>(std::min<int64_t>(total, std::numeric_limits<int>::max()));
}

// Drops what is left of earlier replies (a reply longer than its size)
// before the next request, so that it is never read as the next reply.
void DiscardPending(TcpClient& client)
{
    client.Poll();
    while (!client.ReadExact(64 * 1024).empty()) {
    }
}

// Reads up to `limit` of the `arrived` bytes into the front of a zero-filled buffer.
size_t ReadReply(TcpClient& client, int arrived, int limit, uint8_t* buffer, size_t bufferSize)
{
    const std::string bytes = client.ReadExact(std::min(arrived, limit));
    const size_t kept = std::min(bytes.size(), bufferSize);
    if (kept > 0)
        std::memcpy(buffer, bytes.data(), kept);
    return bytes.size();
}

std::string QueryValue(const uint8_t* at)
{
    return TrimBytes(std::string_view(reinterpret_cast<const char*>(at), 2));
}

}  // namespace

int32_t SwapBytes32(int32_t value)
{
    const auto v = static_cast<uint32_t>(value);
    return static_cast<int32_t>(((v & 0xFFu) << 24) | ((v & 0xFF00u) << 8) | ((v >> 8) & 0xFF00u) |
                                (v >> 24));
}

uint16_t SwapBytes16(uint16_t value)
{
    return static_cast<uint16_t>(((value & 0xFFu) << 8) | (value >> 8));
}

bool NormalizeRecipients(std::string_view recipients, std::string& normalized, int32_t& count)
{
    try {
        normalized.clear();
        count = 0;
        if (recipients.empty())
            return false;
        std::string input(recipients);
        if (input.back() != ';')
            input += ';';
        // ':' and ';' never occur as the second byte of a CP949 character, so a
        // byte-wise walk cannot split a Korean name.
        std::string out;
        std::string entry;
        for (char c : input) {
            if (c != ';') {
                entry += c;
                continue;
            }
            if (entry.find(':') == std::string::npos) {
                out += "noname:";
                out += DigitsOnly(entry);
            } else {
                out += SplitField(entry, ':', 0);
                out += ':';
                out += DigitsOnly(SplitField(entry, ':', 1));
            }
            out += ';';
            entry.clear();
        }
        count = static_cast<int32_t>(std::count(out.begin(), out.end(), ';'));
        normalized = std::move(out);
        return true;
    } catch (...) {
        LogCaught(lcGateway(), QtWarningMsg, "normalising the recipient list failed");
        normalized.clear();
        count = 0;
        return false;
    }
}

TSMSMClass::TSMSMClass() : HeaderCode("0123"), ReplyWaitMs(5000), SendPauseMs(1000) {}

TSMSMClass::~TSMSMClass() = default;

std::array<uint8_t, kLoginPacketSize> TSMSMClass::BuildLoginPacket(std::string_view userId,
                                                                   std::string_view password) const
{
    std::array<uint8_t, kLoginPacketSize> packet{};
    try {
        // The login header carries only its type and length; the account data
        // travel in the body.
        PutBe16(packet.data() + 0, 1);
        PutBe16(packet.data() + 2, kTypeLogin);
        PutBe16(packet.data() + 100, kLoginBodyLength);
        PutText(packet.data() + 102, kNameWidth, userId);
        PutText(packet.data() + 122, kPasswordWidth, password);
        PutText(packet.data() + 142, kDomainWidth, build::kServiceDomain);
        PutText(packet.data() + 174, kBannerWidth, kClientBanner);
    } catch (...) {
        LogCaught(lcGateway(), QtWarningMsg, "building the login packet failed");
    }
    return packet;
}

int32_t TSMSMClass::BuildSubmitPacket(std::string_view userId, int32_t serial,
                                      std::string_view title, std::string_view recipients,
                                      std::string_view callback, std::string_view message,
                                      std::array<uint8_t, kSubmitHeaderSize>& header,
                                      std::string& body) const
{
    try {
        header.fill(0);
        uint8_t* h = header.data();
        PutCommonHeader(h, kTypeSubmit, userId, HeaderCode);
        PutBe32(h + 102, serial);
        PutBe16(h + 106, 1);
        PutBe16(h + 108, 1);
        PutBe16(h + 110, 1);
        PutText(h + 112, kTitleWidth, title);
        std::string sendTime = TrimBytes(SendTime);
        if (sendTime.empty())
            sendTime = Clock::NowStamp();
        PutText(h + 162, kSendTimeWidth, sendTime);
        PutText(h + 177, kCallbackWidth, callback);

        std::string normalized;
        int32_t count = 0;
        if (!NormalizeRecipients(recipients, normalized, count)) {
            qCWarning(lcGateway, "no submission built: the recipient list is empty");
            return kGwFailure;
        }
        const int64_t total =
            int64_t{kSubmitHeaderSize} + int64_t(normalized.size()) + int64_t(message.size());
        if (total > std::numeric_limits<int32_t>::max())
            return kGwFailure;
        PutBe32(h + 199, count);
        PutBe32(h + 203, static_cast<int32_t>(normalized.size()));
        PutBe32(h + 207, static_cast<int32_t>(message.size()));
        // The 16-bit length field wraps for bodies beyond 64 KiB.
        PutBe16(h + 100, static_cast<uint16_t>((kSubmitHeaderTail + int64_t(normalized.size()) +
                                                int64_t(message.size())) &
                                               0xFFFF));
        body = std::move(normalized);
        body.append(message);
        return static_cast<int32_t>(total);
    } catch (...) {
        LogCaught(lcGateway(), QtWarningMsg, "building the submission packet failed");
        return kGwFailure;
    }
}

int32_t TSMSMClass::BuildQueryPacket(std::string_view userId, uint8_t kind,
                                     std::array<uint8_t, kQueryPacketSize>& packet) const
{
    try {
        packet.fill(0);
        // The query kind sits in the low byte of the type field; the body is empty.
        PutCommonHeader(packet.data(), kind, userId, HeaderCode);
        return kGwSuccess;
    } catch (...) {
        LogCaught(lcGateway(), QtWarningMsg, "building the account query packet failed");
        return kGwFailure;
    }
}

int32_t TSMSMClass::CheckLogin(TcpClient& client, int32_t connectTimeoutMs, const std::string& host,
                               const std::string& port, std::string_view userId,
                               std::string_view password)
{
    try {
        // Always start from a closed client: bytes left over from an earlier
        // exchange must not be read as this login's reply.
        client.Disconnect();
        client.SetHost(host);
        client.SetPort(SafeStrToInt(port));
        if (!client.Connect(connectTimeoutMs))
            return kGwFailure;
        client.CheckForDisconnect();
        if (!client.IsConnected())
            return kGwNotConnected;

        // -2 tells a caller that the account or password is wrong, and a
        // calling program stops retrying on it: only the gateway's verdict
        // may say so. A login that could not be sent, or whose reply did not
        // bring its verdict byte within the reply wait, is a network failure.
        const auto packet = BuildLoginPacket(userId, password);
        if (!WritePacket(client, packet))
            return kGwFailure;
        const int arrived = WaitForReply(client, SendPauseMs, ReplyWaitMs, kLoginReplySize);
        if (arrived < 0) {
            qCWarning(lcGateway, "the gateway %s:%s closed the connection before its login reply",
                      host.c_str(), port.c_str());
            return kGwFailure;
        }

        uint8_t reply[kLoginReplySize] = {};
        const size_t got = ReadReply(client, arrived, kLoginReplySize, reply, sizeof reply);
        // Silence is no acceptance either.
        if (got < static_cast<size_t>(kLoginReplyNeeded)) {
            qCWarning(lcGateway, "the gateway %s:%s sent %zu of the %d bytes of its login verdict",
                      host.c_str(), port.c_str(), got, kLoginReplyNeeded);
            return kGwFailure;
        }
        if (!client.CheckForDisconnect() || !client.IsConnected()) {
            qCDebug(lcGateway, "the gateway closed the connection after its login reply");
            return kGwLoginRejected;
        }

        switch (reply[97]) {
        case 0:
            qCDebug(lcGateway, "the gateway accepted the login");
            return kGwSuccess;
        case 0x10:
        case 0x11:
            qCDebug(lcGateway, "the gateway rejected the account or password (verdict %#x)",
                    unsigned{reply[97]});
            return kGwLoginRejected;
        default:
            qCDebug(lcGateway, "the gateway refused the login (verdict %#x)", unsigned{reply[97]});
            return kGwRejected;
        }
    } catch (...) {
        LogCaught(lcGateway(), QtWarningMsg, "the login exchange failed");
        return kGwFailure;
    }
}

int32_t TSMSMClass::SubmitMessage(TcpClient& client, const std::string& host,
                                  const std::string& port, std::string_view userId,
                                  std::string_view password, std::string_view recipients,
                                  std::string_view callback, std::string_view message,
                                  int32_t serial, int32_t& resultCode)
{
    try {
        const int32_t connectTimeout = ReplyWaitMs;
        // The title is cut byte-wise; the cut may fall inside a double-byte character.
        const std::string_view title = message.substr(0, std::min(message.size(), kTitleBytes));

        const int32_t login = CheckLogin(client, connectTimeout, host, port, userId, password);
        if (login != kGwSuccess)
            return login;

        int32_t outcome = kGwSystemError;
        std::array<uint8_t, kSubmitHeaderSize> header{};
        std::string body;
        const int32_t length =
            BuildSubmitPacket(userId, serial, title, recipients, callback, message, header, body);
        if (length >= 1) {
            DiscardPending(client);
            const bool sent = WritePacket(client, header) && client.WriteNow(body);
            const int arrived =
                sent ? WaitForReply(client, SendPauseMs, ReplyWaitMs, kSubmitReplyRead) : -1;
            if (sent && arrived < 0)
                qCWarning(lcGateway,
                          "the gateway closed the connection before its submission reply");
            if (arrived >= 0) {
                uint8_t reply[kSubmitReplyKept] = {};
                const size_t got =
                    ReadReply(client, arrived, kSubmitReplyRead, reply, sizeof reply);
                const bool alive = client.CheckForDisconnect() && client.IsConnected();
                // A reply cut short cannot confirm anything: it counts as unread.
                if (!alive || got < static_cast<size_t>(kSubmitReplyNeeded))
                    qCWarning(lcGateway,
                              "the gateway sent %zu of the %d bytes of its submission reply%s", got,
                              kSubmitReplyNeeded, alive ? "" : " and closed the connection");
                if (alive && got >= static_cast<size_t>(kSubmitReplyNeeded)) {
                    if (GetBe32(reply + 102) != serial) {
                        outcome = kGwRejected;
                    } else {
                        resultCode = GetBe32(reply + 94);
                        outcome = (GetBe32(reply + 106) > 0 && resultCode == 0) ? kGwSuccess
                                                                                : kGwRejected;
                    }
                }
            }
        }

        if (outcome != kGwSuccess) {
            qCDebug(lcGateway,
                    "the submission was not confirmed (result code %d); asking the "
                    "gateway about the account",
                    resultCode);
            // Tell the user why the gateway refused: the account's billing kind
            // and plan decide whether it may send at all.
            if (CheckLogin(client, connectTimeout, host, port, userId, password) == kGwSuccess) {
                std::string first;
                std::string second;
                if (QueryAccount(client, SendPauseMs, userId, 3, first, second) == kGwSuccess) {
                    const int32_t plan = SafeStrToInt(second);
                    if (SafeStrToInt(first) != 2)
                        outcome = kGwNotBilledWithPhone;
                    else if (plan != 23 && plan != 24)
                        outcome = kGwNotProPlan;
                }
            }
        }
        return outcome;
    } catch (...) {
        LogCaught(lcGateway(), QtWarningMsg, "the submission exchange failed");
        return kGwSubmitFailure;
    }
}

int32_t TSMSMClass::QueryAccount(TcpClient& client, int32_t waitMs, std::string_view userId,
                                 uint8_t kind, std::string& firstValue, std::string& secondValue)
{
    try {
        std::array<uint8_t, kQueryPacketSize> packet{};
        if (BuildQueryPacket(userId, kind, packet) != kGwSuccess)
            return kGwFailure;
        DiscardPending(client);
        if (!WritePacket(client, packet))
            return kGwFailure;
        const int arrived = WaitForReply(client, waitMs, ReplyWaitMs, kQueryReplySize);
        if (arrived < 0) {
            qCWarning(lcGateway, "the gateway closed the connection before its account reply");
            return kGwFailure;
        }

        uint8_t reply[kQueryReplySize] = {};
        const size_t got = ReadReply(client, arrived, kQueryReplySize, reply, sizeof reply);
        if (!client.CheckForDisconnect()) {
            qCWarning(lcGateway, "the gateway closed the connection during its account reply");
            return kGwFailure;
        }
        // Missing values are no values: the caller keeps its own verdict.
        if (got < static_cast<size_t>(kQueryReplyNeeded)) {
            qCWarning(lcGateway, "the gateway sent %zu of the %d bytes of its account reply", got,
                      kQueryReplyNeeded);
            return kGwFailure;
        }
        firstValue = QueryValue(reply + 102);
        secondValue = QueryValue(reply + 104);
        return kGwSuccess;
    } catch (...) {
        LogCaught(lcGateway(), QtWarningMsg, "the account query exchange failed");
        return kGwFailure;
    }
}

}  // namespace kemsa
