// Byte layouts of the gateway requests and the recipient normalisation.
#include "build_settings.h"
#include "core/clock.h"
#include "gateway/xroshot.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace kemsa;

namespace {

// Expected packets are written from the wire layout: a zeroed buffer with
// texts, big-endian numbers and raw bytes placed at their offsets.
class Layout {
public:
    explicit Layout(size_t size) : bytes_(size, 0) {}
    Layout& Text(size_t offset, std::string_view text)
    {
        // Copies only the text bytes, with no terminator. The zero fill supplies it, so a 19-byte
        // text in a 20-byte field ends in one 0 byte.
        std::memcpy(bytes_.data() + offset, text.data(), text.size());
        return *this;
    }
    Layout& Be16(size_t offset, unsigned value)
    {
        // High byte first, so Be16(100, 114) gives 00 72. The login test also checks these bytes
        // literally.
        bytes_[offset] = static_cast<uint8_t>(value >> 8);
        bytes_[offset + 1] = static_cast<uint8_t>(value);
        return *this;
    }
    Layout& Be32(size_t offset, uint32_t value)
    {
        // Byte i takes bits 31-8i downward, so 0xFFFFFFFE becomes FF FF FF FE. That is how a
        // serial of -2 appears at offset 102.
        for (int i = 0; i < 4; ++i)
            bytes_[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Turns a builder's fixed-size array into a vector, so it compares with Layout::Bytes() in one
// EXPECT_EQ and a mismatch prints both buffers.
template <size_t N> std::vector<uint8_t> ToVector(const std::array<uint8_t, N>& a)
{
    return std::vector<uint8_t>(a.begin(), a.end());
}

std::string Slice(const uint8_t* data, size_t offset, size_t n)
{
    // The length is explicit, so embedded 0 bytes stay in the string, where a C-string constructor
    // would stop at the first one.
    return std::string(reinterpret_cast<const char*>(data) + offset, n);
}

// The build's service domain, expected both in the login body at 142 and in the common header at
// 24.
const std::string kDomain = build::kServiceDomain;

// A fixed "now" for the packets that carry the current time.
class FixedClock {
public:
    // While this object lives, every Clock read returns the captured time. The destructor hands
    // Clock an empty source again, so the fixed time is not left installed for later tests.
    explicit FixedClock(const QDateTime& now)
    {
        Clock::SetSource([now] { return now; });
    }
    ~FixedClock() { Clock::SetSource({}); }
};

}  // namespace

TEST(GatewayClientObject, StartsWithTheDocumentedDefaults)
{
    const TSMSMClass client;
    // Later layout tests rely on this default when they expect "0123" at offset 56 without setting
    // HeaderCode.
    EXPECT_EQ(client.HeaderCode, "0123");
    EXPECT_EQ(client.ReplyWaitMs, 5000);
    EXPECT_EQ(client.SendPauseMs, 1000);
    EXPECT_TRUE(client.SendTime.empty());
}

TEST(SwapBytes, ReversesByteOrder)
{
    EXPECT_EQ(SwapBytes32(0x01020304), 0x04030201);
    EXPECT_EQ(SwapBytes32(1), 0x01000000);
    // -2 is FF FF FF FE, and reversed it is FE FF FF FF. The sign byte moves to the low end
    // without sign extension.
    EXPECT_EQ(SwapBytes32(-2), static_cast<int32_t>(0xFEFFFFFFu));
    // With only the top bit set, the top byte lands in the low byte as a plain 0x80.
    EXPECT_EQ(SwapBytes32(static_cast<int32_t>(0x80000000u)), 0x00000080);
    EXPECT_EQ(SwapBytes16(0x0102), 0x0201);
    EXPECT_EQ(SwapBytes16(0x0072), 0x7200);
    EXPECT_EQ(SwapBytes16(0xFF00), 0x00FF);
}

TEST(DigitsOnly, KeepsOnlyAsciiDigits)
{
    // Only the bytes '0' to '9' survive. Both bytes of a double-byte character are dropped, and so
    // are full-width digits, so "+82(10)99" keeps 821099.
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"010-1234-5678", "01012345678"},
        {"011 333 4444", "0113334444"},
        {"", ""},
        {"abc", ""},
        {"\xC8\xAB"
         "1\xB1\xE6"
         "2",
         "12"},                    // Hangul bytes around digits
        {"\xA3\xB1\xA3\xB2", ""},  // full-width digits are not digits here
        {"+82(10)99", "821099"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DigitsOnly(c.in), c.out) << c.in;
}

TEST(NormalizeRecipients, WritesOneNameDigitsEntryPerSemicolon)
{
    // Entries are split at ';', and an empty piece after the last ';' is not counted. So ";;"
    // gives two empty entries, and "Lee:3" still counts without a final ';'. Each entry becomes
    // the name, a colon, the digits after the first colon, and a semicolon. An entry with no colon
    // becomes "noname:" plus the digits of the whole entry. Text after a second colon is dropped,
    // so "Park:010:555" gives "Park:010". Names pass byte for byte.
    const struct {
        std::string in;
        std::string out;
        int32_t count;
    } cases[] = {
        {"Kim:010-1111-2222", "Kim:01011112222;", 1},
        {"Kim:010-1111-2222;Lee:011 333 4444;", "Kim:01011112222;Lee:0113334444;", 2},
        {"01099998888;", "noname:01099998888;", 1},
        {"010-9999-8888", "noname:01099998888;", 1},
        {";;", "noname:;noname:;", 2},
        {"Park:010:555", "Park:010;", 1},
        {"Kim:;Lee", "Kim:;noname:;", 2},
        {":010", ":010;", 1},
        // 홍길동: Hangul names pass unchanged.
        {"\xC8\xAB\xB1\xE6\xB5\xBF:010-1234-5678;", "\xC8\xAB\xB1\xE6\xB5\xBF:01012345678;", 1},
        // 똠 is 8C 63: its second byte is the letter 'c' and stays.
        {"\x8C\x63:011-2;Lee:3", "\x8C\x63:0112;Lee:3;", 2},
        // 수신자: with digits typed in, as sent when no target is chosen.
        {"\xBC\xF6\xBD\xC5\xC0\xDA:01055556666", "\xBC\xF6\xBD\xC5\xC0\xDA:01055556666;", 1},
    };
    for (const auto& c : cases) {
        // Both outputs are prefilled with values the call must replace, which proves they are
        // overwritten rather than appended to or left alone.
        std::string normalized = "stale";
        int32_t count = -1;
        ASSERT_TRUE(NormalizeRecipients(c.in, normalized, count)) << c.in;
        EXPECT_EQ(normalized, c.out) << c.in;
        EXPECT_EQ(count, c.count) << c.in;
    }
}

TEST(NormalizeRecipients, RefusesAnEmptyString)
{
    std::string normalized;
    int32_t count = 7;
    // Only the false result is checked; count after the failure is not part of what this test
    // holds the function to.
    EXPECT_FALSE(NormalizeRecipients("", normalized, count));
}

TEST(LoginPacket, HoldsTypeLengthAndAccountInTheBody)
{
    const TSMSMClass client;
    const auto packet = client.BuildLoginPacket("alice", "secret");

    // A login is a 102-byte header holding only 00 01 and type 2, then a 114-byte body (216 -
    // 102). The body has the account at 102 and password at 122 (20 bytes each), the domain at 142
    // (32) and the banner at 174 (42).
    const auto expected = Layout(216)
                              .Be16(0, 1)
                              .Be16(2, 2)
                              .Be16(100, 114)
                              .Text(102, "alice")
                              .Text(122, "secret")
                              .Text(142, kDomain)
                              .Text(174, "X_MSGGATE V2.00 20030707");
    EXPECT_EQ(ToVector(packet), expected.Bytes());
    // The bytes the protocol names explicitly.
    EXPECT_EQ(Slice(packet.data(), 0, 4), std::string("\x00\x01\x00\x02", 4));
    EXPECT_EQ(Slice(packet.data(), 100, 2), std::string("\x00\x72", 2));
    // Byte 107 follows the five bytes of "alice" and byte 128 follows the six of "secret". Both
    // must be 0 to end the texts.
    EXPECT_EQ(packet[107], 0);
    EXPECT_EQ(packet[128], 0);
}

TEST(LoginPacket, CutsOverlongTextsInsideTheirFields)
{
    const TSMSMClass client;
    // 25 and 30 bytes are both cut to 19, leaving the last byte of each 20-byte field as a 0
    // terminator.
    const std::string name(25, 'n');
    const std::string password(30, 'p');
    const auto packet = client.BuildLoginPacket(name, password);

    const auto expected = Layout(216)
                              .Be16(0, 1)
                              .Be16(2, 2)
                              .Be16(100, 114)
                              .Text(102, std::string(19, 'n'))
                              .Text(122, std::string(19, 'p'))
                              .Text(142, kDomain)
                              .Text(174, "X_MSGGATE V2.00 20030707");
    EXPECT_EQ(ToVector(packet), expected.Bytes());
}

TEST(SubmitPacket, LaysOutHeaderAndBody)
{
    TSMSMClass client;
    client.SendTime = "202401311755";
    std::array<uint8_t, kSubmitHeaderSize> header{};
    std::string body;
    // A 10-byte message and a recipient string that normalises to 16 bytes.
    const int32_t total = client.BuildSubmitPacket("alice", 1, "0123456789", "Kim:010-1111-2222",
                                                   "0212345678", "0123456789", header, body);

    // 249 = the 223-byte header + the 16 normalised recipient bytes "Kim:01011112222;" + the 10
    // message bytes. The body holds the recipients, then the message.
    EXPECT_EQ(total, 249);
    // The submit header has the account at 4, domain at 24, header code at 56 and IP text at 76.
    // The body length at 100 is 0x93 = 147 = 121 + 16 + 10. Then come the serial at 102, three
    // 16-bit 1s at 106, 108 and 110, the title at 112, send time at 162 and callback at 177. The
    // recipient count is at 199, and the recipient and message lengths are at 203 and 207.
    const auto expected = Layout(223)
                              .Be16(0, 1)
                              .Be16(2, 20)
                              .Text(4, "alice")
                              .Text(24, kDomain)
                              .Text(56, "0123")
                              .Text(76, "127.0.0.1")
                              .Be16(100, 0x0093)
                              .Be32(102, 1)
                              .Be16(106, 1)
                              .Be16(108, 1)
                              .Be16(110, 1)
                              .Text(112, "0123456789")
                              .Text(162, "202401311755")
                              .Text(177, "0212345678")
                              .Be32(199, 1)
                              .Be32(203, 16)
                              .Be32(207, 10);
    EXPECT_EQ(ToVector(header), expected.Bytes());
    EXPECT_EQ(body, "Kim:01011112222;0123456789");
}

TEST(SubmitPacket, CountsEveryNormalisedEntryAndWritesNegativeSerials)
{
    TSMSMClass client;
    client.SendTime = "202401311755";
    std::array<uint8_t, kSubmitHeaderSize> header{};
    std::string body;
    const std::string message = "\xC8\xAB\xB1\xE6\xB5\xBF";  // 6 bytes
    const int32_t total = client.BuildSubmitPacket("alice", -2, "t", "Kim:010-1;Lee:011;;", "",
                                                   message, header, body);

    // The empty piece between the last two semicolons becomes "noname:" and counts, giving three
    // entries and 25 bytes.
    const std::string recipients = "Kim:0101;Lee:011;noname:;";  // 25 bytes, 3 entries
    EXPECT_EQ(total, 223 + 25 + 6);
    EXPECT_EQ(body, recipients + message);
    EXPECT_EQ(Slice(header.data(), 100, 2), std::string("\x00\x98", 2));  // 121 + 31
    // The serial -2 goes out as its two's-complement bytes.
    EXPECT_EQ(Slice(header.data(), 102, 4), "\xFF\xFF\xFF\xFE");
    EXPECT_EQ(Slice(header.data(), 199, 12),
              std::string("\x00\x00\x00\x03\x00\x00\x00\x19\x00\x00\x00\x06", 12));
}

TEST(SubmitPacket, BodyLengthFieldWrapsAt64KiB)
{
    TSMSMClass client;
    client.SendTime = "202401311755";
    std::array<uint8_t, kSubmitHeaderSize> header{};
    std::string body;
    // 121 + 4 + 65411 = 65536, so the 16-bit field at 100 holds 0. The 32-bit message length at
    // 207 holds 65411 = 0xFF83. The returned total, 223 + 4 + 65411 = 65638, does not wrap.
    const std::string message(65536 - 121 - 4, 'x');  // recipients "a:1;" make 4 bytes
    const int32_t total =
        client.BuildSubmitPacket("alice", 1, "t", "a:1", "", message, header, body);

    EXPECT_EQ(total, 223 + 4 + static_cast<int32_t>(message.size()));
    EXPECT_EQ(Slice(header.data(), 100, 2), std::string("\x00\x00", 2));
    EXPECT_EQ(Slice(header.data(), 207, 4), std::string("\x00\x00\xFF\x83", 4));
}

TEST(SubmitPacket, CarriesTheCurrentTimeWhenNoSendTimeIsSet)
{
    // The seconds are dropped: year through minute of the fixed time fill the first 12 bytes of
    // the 15-byte field, and the last three stay 0.
    const FixedClock clock(QDateTime(QDate(2024, 3, 5), QTime(7, 9, 41)));
    // An empty or whitespace-only SendTime falls back to Clock's time. A set value has surrounding
    // blanks, tabs and line ends trimmed before it is copied.
    const struct {
        std::string sendTime;
        std::string field;  // all 15 bytes of the send-time field
    } cases[] = {
        {"", std::string("202403050709\0\0\0", 15)},
        {" \t ", std::string("202403050709\0\0\0", 15)},
        {" 202312312359\r\n", std::string("202312312359\0\0\0", 15)},
    };
    for (const auto& c : cases) {
        TSMSMClass client;
        client.SendTime = c.sendTime;
        std::array<uint8_t, kSubmitHeaderSize> header{};
        std::string body;
        // The builder returns a positive total when it succeeds; the empty-recipient test below
        // shows a negative code instead.
        ASSERT_GT(client.BuildSubmitPacket("a", 1, "t", "a:1", "", "m", header, body), 0);
        EXPECT_EQ(Slice(header.data(), 162, 15), c.field) << c.sendTime;
    }
}

TEST(SubmitPacket, CutsOverlongTextsInsideTheirFields)
{
    TSMSMClass client;
    client.HeaderCode = std::string(25, 'h');
    // Of these 17 characters, the 15-byte send-time field keeps 14, and byte 176 stays 0. Likewise
    // the title goes from 60 to 49 in 50 bytes, the callback from 30 to 21 in 22, and the account
    // and header code from 25 to 19 in 20.
    client.SendTime = "20240131175500999";
    std::array<uint8_t, kSubmitHeaderSize> header{};
    std::string body;
    const int32_t total = client.BuildSubmitPacket(std::string(25, 'n'), 1, std::string(60, 't'),
                                                   "a:1", std::string(30, '9'), "m", header, body);

    // The total is 223 + 4 for "a:1;" + 1 message byte, and the body length field holds 121 + 4 +
    // 1 = 126.
    EXPECT_EQ(total, 223 + 4 + 1);
    const auto expected = Layout(223)
                              .Be16(0, 1)
                              .Be16(2, 20)
                              .Text(4, std::string(19, 'n'))
                              .Text(24, kDomain)
                              .Text(56, std::string(19, 'h'))
                              .Text(76, "127.0.0.1")
                              .Be16(100, 121 + 4 + 1)
                              .Be32(102, 1)
                              .Be16(106, 1)
                              .Be16(108, 1)
                              .Be16(110, 1)
                              .Text(112, std::string(49, 't'))
                              .Text(162, "20240131175500")
                              .Text(177, std::string(21, '9'))
                              .Be32(199, 1)
                              .Be32(203, 4)
                              .Be32(207, 1);
    EXPECT_EQ(ToVector(header), expected.Bytes());
}

TEST(SubmitPacket, FailsForAnEmptyRecipientString)
{
    TSMSMClass client;
    std::array<uint8_t, kSubmitHeaderSize> header{};
    std::string body;
    // An empty recipient string makes the builder return -10 instead of a byte total.
    EXPECT_EQ(client.BuildSubmitPacket("alice", 1, "t", "", "", "m", header, body), -10);
}

TEST(QueryPacket, IsTheCommonHeaderWithTheKindInByteThree)
{
    const TSMSMClass client;
    for (const uint8_t kind : {uint8_t{3}, uint8_t{0xFF}}) {
        std::array<uint8_t, kQueryPacketSize> packet;
        // The 0xAA fill shows the builder writes all 102 bytes, zero padding included, not only
        // the fields it sets.
        packet.fill(0xAA);
        ASSERT_EQ(client.BuildQueryPacket("alice", kind, packet), 1);
        // A query is the common header alone with a body length of 0. The kind sits in byte 3 with
        // byte 2 at 0, and 0xFF passes through unchanged.
        const auto expected = Layout(102)
                                  .Be16(0, 1)
                                  .Be16(2, kind)
                                  .Text(4, "alice")
                                  .Text(24, kDomain)
                                  .Text(56, "0123")
                                  .Text(76, "127.0.0.1");
        EXPECT_EQ(ToVector(packet), expected.Bytes()) << int(kind);
    }
}
