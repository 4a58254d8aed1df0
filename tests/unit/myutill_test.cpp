// The shared utility routines: scrambler, integer parsing, field splitting,
// names, byte-wise text rules, INI access, the HTTP POST and the waits.
#include "core/myutill.h"

#include "app/network.h"
#include "build_settings.h"
#include "core/codepage.h"
#include "net/netentry.h"
#include "support/httprecorder.h"
#include "support/testutil.h"
#include "unit/scrambler_reference.h"

#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using namespace std::string_literals;
using kemsa::test::Answer;
using kemsa::test::Hex;
using kemsa::test::HttpRecorder;
using kemsa::test::ReadBytes;
using kemsa::test::TrickledAnswer;
namespace ref = kemsa::test::ref;

namespace kemsa {
namespace {

// Runs ScrambleCore in the encoding direction with a chosen start value. A false return is only a
// non-fatal test failure, so the caller still gets whatever was written to out and later
// comparisons still run.
std::string Encode(std::string_view text, std::string_view key, int start)
{
    std::string out;
    EXPECT_TRUE(ScrambleCore(text, key, true, start, out));
    return out;
}

// Accepts only 0-9 and capital A-F, so lower-case digits fail the check. An empty string passes.
bool IsUpperHex(const std::string& text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

// Texts and keys the settings file really meets: ASCII, CP949 Korean (with an
// extended syllable whose trail byte is an ASCII letter), control bytes, and a
// key longer than the text as well as one much shorter.
std::vector<std::string> SampleTexts()
{
    // The control-byte sample sits on the 0x7F/0x80 edge but holds neither 0 nor 0xFF, since
    // ZeroAndFFBytesComeBackAsDescribed shows those two do not always round-trip.
    return {"a",
            "abc",
            "sms.example.com",
            "9400",
            "user@example.com",
            Ks("홍길동"),
            Ks("똠방각하 문자TEST"),
            "\x01\x02\x7F\x80\xFE"s,
            std::string(300, 'z')};
}

std::vector<std::string> SampleKeys()
{
    // The empty key is included on purpose. EmptyKeyActsAsTheFirstCharacterOfTheDefaultText pins
    // down how it behaves.
    return {"", build::kFixedKey, "PC-1", "x", Ks("사무실컴퓨터"), "a-very-long-machine-name-01"};
}

// Covers 6 keys by 9 texts by 5 start values, which is 270 encodings compared byte for byte with
// the reference. Each encoding has one hex pair for the start value plus one pair per text byte:
// "abc" gives 2 + 2 * 3 = 8 digits.
TEST(Scrambler, EncodingMatchesTheReference)
{
    for (const std::string& key : SampleKeys()) {
        for (const std::string& text : SampleTexts()) {
            for (int start : {0, 1, 0x7F, 0xFE, 0xFF}) {
                SCOPED_TRACE("key " + Hex(key) + " text " + Hex(text) + " start " +
                             std::to_string(start));
                const std::string encoded = Encode(text, key, start);
                EXPECT_EQ(encoded, ref::Scramble(text, key, static_cast<unsigned>(start)));
                EXPECT_EQ(encoded.size(), 2 + 2 * text.size());
                EXPECT_TRUE(IsUpperHex(encoded));
            }
        }
    }
}

// Bytes 1 to 254 are tried in a single text for all 256 start values and each sample key, giving
// 1536 round trips. Decoding passes start 0, so the start must come back out of the encoded text.
// ASSERT ends the test at the first mismatch.
TEST(Scrambler, EveryByteOtherThanZeroAndFFRoundTripsForEveryStart)
{
    std::string all;
    for (int b = 1; b <= 254; ++b)
        all += static_cast<char>(b);
    for (const std::string& key : SampleKeys()) {
        for (int start = 0; start <= 255; ++start) {
            SCOPED_TRACE("key " + Hex(key) + " start " + std::to_string(start));
            const std::string encoded = Encode(all, key, start);
            std::string decoded;
            ASSERT_TRUE(ScrambleCore(encoded, key, false, 0, decoded));
            ASSERT_EQ(Hex(decoded), Hex(all));
        }
    }
}

// The wrappers choose their own start value, so only the round trip and agreement with the
// reference can be checked here, not an exact encoding.
TEST(Scrambler, KoreanTextsRoundTripThroughTheWrappers)
{
    for (const std::string& key : SampleKeys()) {
        for (const std::string& text : SampleTexts()) {
            SCOPED_TRACE("key " + Hex(key) + " text " + Hex(text));
            const std::string scrambled = ScrambleText(text, key);
            EXPECT_EQ(UnscrambleText(scrambled, key), text);
            // What the reference reads from it, too: the stored form is shared
            // with every other copy of the program.
            EXPECT_EQ(ref::Unscramble(scrambled, key), text);
        }
    }
}

// Start values 0, 0x42 and 0xFF are enough to show the empty key equals a one-character key on
// each side of the start range.
TEST(Scrambler, EmptyKeyActsAsTheFirstCharacterOfTheDefaultText)
{
    const std::string single(1, build::kScrambleDefault[0]);
    for (const std::string& text : SampleTexts()) {
        for (int start : {0, 0x42, 0xFF}) {
            SCOPED_TRACE(Hex(text));
            EXPECT_EQ(Encode(text, "", start), Encode(text, single, start));
        }
    }
    // The rest of the default text plays no part: a key of the whole default
    // text differs from the empty key once the second byte is scrambled.
    EXPECT_NE(Encode("ab", "", 7), Encode("ab", build::kScrambleDefault, 7));
}

// Decoding is lossy only for bytes 0 and 255. A 0 always returns as 255. A 255 returns as 0 only
// when the value before it is 255, and for the first byte that value is the start value, as the
// 0xFF start case shows.
TEST(Scrambler, ZeroAndFFBytesComeBackAsDescribed)
{
    const std::string key = build::kFixedKey;
    struct Case {
        std::string plain;
        int start;
        std::string expected;
    };
    const Case cases[] = {
        {"\x00"s, 0x10, "\xFF"},  // a byte 0 comes back as 255
        {"\x00"s, 0x00, "\xFF"},
        {"\xFF"s, 0x10, "\xFF"},   // 255 survives while the value before it is not 255
        {"\xFF"s, 0xFF, "\x00"s},  // ... and becomes 0 when it is
        {"A\x00Z"s, 0x33, "A\xFFZ"},
    };
    // Each case is encoded with its own start value and then decoded with start 0. This relies on
    // the start being carried in the text.
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.plain) + " start " + std::to_string(c.start));
        std::string decoded;
        ASSERT_TRUE(ScrambleCore(Encode(c.plain, key, c.start), key, false, 0, decoded));
        EXPECT_EQ(Hex(decoded), Hex(c.expected));
    }
}

// The start value is drawn anew on each call, so 64 calls sample many starts. Each must still give
// exactly 2 + 2 * 3 = 8 capital digits. An empty text gives an empty result, not a lone start
// pair.
TEST(Scrambler, ThreeByteTextGivesEightCapitalHexDigits)
{
    for (int i = 0; i < 64; ++i) {
        const std::string scrambled = ScrambleText("abc", build::kFixedKey);
        ASSERT_EQ(scrambled.size(), 8u) << scrambled;
        ASSERT_TRUE(IsUpperHex(scrambled)) << scrambled;
    }
    EXPECT_EQ(ScrambleText("", build::kFixedKey), "");
    EXPECT_EQ(ScrambleText("", ""), "");
}

TEST(Scrambler, ScramblingsDifferByTheirStartValueYetAllUnscramble)
{
    const std::string text = Ks("비밀번호 pw");
    const std::string first = ScrambleText(text, build::kFixedKey);
    std::string other;
    // The start value is random (1 in 256 to repeat); a few tries find another.
    for (int i = 0; i < 100 && (other.empty() || other == first); ++i)
        other = ScrambleText(text, build::kFixedKey);
    // This fails only if all 101 draws repeat the first scrambling.
    ASSERT_NE(first, other);
    EXPECT_EQ(UnscrambleText(first, build::kFixedKey), text);
    EXPECT_EQ(UnscrambleText(other, build::kFixedKey), text);
}

// The reference decides whether each input is valid. ScrambleCore's return value must match that,
// and its output must match byte for byte. UnscrambleText must give the reference's text, or ""
// where the reference refuses.
TEST(Scrambler, DecodingRules)
{
    const std::string key = build::kFixedKey;
    // A fixed start of 0x5A keeps this valid text the same on every run.
    const std::string good = ref::Scramble("abc", key, 0x5A);  // 8 digits
    struct Case {
        const char* what;
        std::string input;
    };
    const Case cases[] = {
        {"a valid text", good},
        {"lower-case digits", QByteArray::fromStdString(good).toLower().toStdString()},
        {"three digits: the third alone is one value", "1A7"},
        {"three digits, a letter digit", "FFc"},
        {"odd length: the trailing digit is ignored", good + "7"},
        {"odd length: even a trailing non-digit is ignored", good + "Z"},
        {"five digits", "00415"},
        {"empty", ""},
        {"one digit", "1"},
        {"two digits", "1A"},
        {"non-hex start pair", "ZZ41"},
        {"non-hex first pair", "41G1"},
        {"non-hex later pair", good.substr(0, 4) + "X9" + good.substr(6)},
        {"a blank inside", "41 141"},
        {"a sign inside", "41-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.input);
        const std::optional<std::string> expected = ref::Unscramble(c.input, key);
        std::string core;
        EXPECT_EQ(ScrambleCore(c.input, key, false, 0, core), expected.has_value());
        if (expected) {
            EXPECT_EQ(Hex(core), Hex(*expected));
        }
        // Because a refused input maps to "", UnscrambleText cannot tell a failure from a
        // scrambled empty text. Only ScrambleCore's return value can.
        EXPECT_EQ(Hex(UnscrambleText(c.input, key)), Hex(expected.value_or("")));
    }
    // The cases above that must fail do fail, and the odd tails read as told.
    EXPECT_EQ(UnscrambleText("", key), "");
    EXPECT_EQ(UnscrambleText("1A", key), "");
    EXPECT_EQ(UnscrambleText("ZZ41", key), "");
    EXPECT_EQ(UnscrambleText(good + "7", key), "abc");
    EXPECT_EQ(UnscrambleText(good + "Z", key), "abc");
    EXPECT_EQ(UnscrambleText(QByteArray::fromStdString(good).toLower().toStdString(), key), "abc");
    // In "1A7" the lone digit after the start pair still gives one byte. In "00415" the pair 41
    // gives the byte and the trailing 5 is dropped, so a lone digit counts only when no full pair
    // follows the start.
    EXPECT_EQ(UnscrambleText("1A7", key).size(), 1u);
    EXPECT_EQ(UnscrambleText("00415", key).size(), 1u);
}

// Leading spaces are allowed but tabs are not, and any trailing byte (even a space) gives 0.
// Decimal values outside int32 give 0 rather than being clamped. Hex takes the prefixes $, 0x or
// x, with a sign allowed before them. Up to eight hex digits are kept as a bit pattern, so
// $FFFFFFFF (4294967295) reads as -1, while nine digits give 0. Since failure also returns 0, "0"
// and "abc" look alike to a caller.
TEST(SafeStrToInt, Table)
{
    struct Case {
        std::string text;
        int32_t expected;
    };
    const Case cases[] = {
        {"12", 12},
        {" 12", 12},
        {"   12", 12},
        {"-7", -7},
        {" -7", -7},
        {"+7", 7},
        {"007", 7},
        {"-0", 0},
        {"$1F", 31},
        {"$1f", 31},
        {"0x1F", 31},
        {"0X1f", 31},
        {"x1F", 31},
        {"X1F", 31},
        {"-$10", -16},
        {"$7FFFFFFF", INT32_MAX},
        // Hexadecimal is read as the 32-bit pattern, as the classic reader does.
        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},
        {"$100000000", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", 0},
        {"-2147483649", 0},
        {"200412251210", 0},
        {"99999999999999999999999", 0},
        {"12 ", 0},
        {"1 2", 0},
        {"\t12", 0},
        {"12x", 0},
        {"abc", 0},
        {"", 0},
        {" ", 0},
        {"-", 0},
        {"+", 0},
        {"$", 0},
        {"0x", 0},
        {"$G1", 0},
        {"1.5", 0},
        {"--1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(SafeStrToInt(c.text), c.expected);
    }
}

// Fields are counted from 0 between separators. An index past the end, or a negative one, gives
// "". Adjacent separators and a trailing separator yield empty fields, so "a//c" index 1 is "" and
// index 2 is "c". The CP949 cases check that double-byte text next to a separator comes back
// whole.
TEST(SplitField, Table)
{
    struct Case {
        std::string text;
        char separator;
        int index;
        std::string expected;
    };
    const Case cases[] = {
        {"abc", '/', 0, "abc"},
        {"12/Send ok/x", '/', 1, "Send ok"},
        {"a/b", '/', 3, ""},
        {"a/b/", '/', 2, ""},
        {"-2/ID PW Error", '/', 1, "ID PW Error"},
        {"-2/ID PW Error", '/', 0, "-2"},
        {"a/b/c", '/', 2, "c"},
        {"a/b/c", '/', 3, ""},
        {"a//c", '/', 1, ""},
        {"a//c", '/', 2, "c"},
        {"/x", '/', 0, ""},
        {"/x", '/', 1, "x"},
        {"", '/', 0, ""},
        {"", '/', 1, ""},
        {"abc", '/', -1, ""},
        {"TOM:01012345678", ':', 1, "01012345678"},
        {"TOM:010:9", ':', 1, "010"},
        {"a/b", ':', 0, "a/b"},
        {Ks("1/전송 완료/끝"), '/', 1, Ks("전송 완료")},
        {Ks("홍길동:010;"), ':', 0, Ks("홍길동")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " [" + std::to_string(c.index) + "]");
        EXPECT_EQ(SplitField(c.text, c.separator, c.index), c.expected);
    }
}

TEST(FileBaseName, Table)
{
    struct Case {
        std::string path;
        std::string expected;
    };
    const Case cases[] = {
        {"C:\\Program Files\\kemsa\\kemsa.exe", "kemsa"},
        {"/opt/kemsa/kemsa", "kemsa"},
        {"/opt/kemsa/kemsa.bin", "kemsa"},
        {"C:kemsa.exe", "kemsa"},
        {"kemsa.exe", "kemsa"},
        {"kemsa", "kemsa"},
        {"archive.tar.gz", "archive.tar"},
        {"/a/b.c/d.e.f", "d.e"},
        {"/a/dir.d/name", "name"},
        {"c:\\dir.x\\name", "name"},
        {".kemsarc", ""},
        {"/home/u/.profile", ""},
        {"name.", "name"},
        {"/dir/", ""},
        {"", ""},
        {Ks("/자료/문자.exe"), Ks("문자")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FileBaseName(c.path), c.expected);
    }
}

// Only bytes 0 to 32 at either end are removed. Blanks inside the text, and byte 33 ("!"), stay.
TEST(TrimBytes, RemovesBytesUpTo32OnlyAtTheEnds)
{
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"  x  ", "x"},
        {"\t\r\n x y \x01\x1F", "x y"},
        {"\x00"
         "ab\x00"s,
         "ab"},
        {"\x20\x21", "!"},
        {"   ", ""},
        {"", ""},
        // Bytes of 128 and above are text, never blanks.
        {"\xA1\xA1"s, "\xA1\xA1"s},
        {" \x80x\xFF "s, "\x80x\xFF"s},
        {" " + Ks("홍 길동") + "\r\n", Ks("홍 길동")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.text));
        EXPECT_EQ(Hex(TrimBytes(c.text)), Hex(c.expected));
    }
}

TEST(UpperAsciiCp949, AsciiLettersOnly)
{
    // Ks("똠") has the trail byte 0x63, the letter c. A plain byte-wise upper-casing would turn it
    // into 0x43 and change the character.
    ASSERT_EQ(Hex(Ks("똠")), "8c63");
    struct Case {
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"tom:010;", "TOM:010;"},
        {"aZz09-_;:", "AZZ09-_;:"},
        {"", ""},
        {Ks("똠"), "\x8C\x63"s},
        {Ks("a똠b"), "A\x8C\x63"s + "B"},
        {Ks("똠똠"), "\x8C\x63\x8C\x63"s},
        {Ks("kim홍길동:010;lee똠:011;"), Ks("KIM홍길동:010;LEE똠:011;")},
        {Ks("갂"), Ks("갂")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.text));
        EXPECT_EQ(Hex(UpperAsciiCp949(c.text)), Hex(c.expected));
    }

    // Every double-byte pair whose trail byte is a lower-case ASCII letter stays
    // as it is, also after an ASCII letter and before one.
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        // Covers 126 lead bytes by 26 trail letters, 3276 pairs. The x before and y after must
        // still become capitals, so the function has to know which bytes are trail bytes and not
        // just skip all letters.
        for (int trail = 'a'; trail <= 'z'; ++trail) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
            ASSERT_EQ(UpperAsciiCp949("x" + pair + "y"), "X" + pair + "Y") << Hex(pair);
        }
    }
    // Hangul of the KS X 1001 range (both bytes 0xA1 and above) passes unchanged.
    std::string hangul;
    // Builds 25 by 94, that is 2350, double-byte pairs with no ASCII byte in them.
    for (int lead = 0xB0; lead <= 0xC8; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail)
            hangul += {static_cast<char>(lead), static_cast<char>(trail)};
    EXPECT_EQ(UpperAsciiCp949(hangul), hangul);
}

// Each test gets a fresh temporary folder that is removed afterwards. Path only joins names and
// does not create anything.
class IniAccess : public ::testing::Test {
protected:
    QTemporaryDir dir_;
    QString Path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
};

// WriteIniChecked reports failure as "ERR" and success as "", and it does not create a missing
// folder. A written file holds the section header and key=value with CRLF line ends and no spaces.
TEST_F(IniAccess, WriteIniCheckedReportsAMissingFolder)
{
    ASSERT_TRUE(dir_.isValid());
    const QString missing = Path("no-such-folder/kemsa.ini");
    EXPECT_EQ(WriteIniChecked(missing, "INFO", "TOTALSEND1", "0"), "ERR");
    EXPECT_FALSE(QDir(Path("no-such-folder")).exists());

    const QString good = Path("kemsa.ini");
    EXPECT_EQ(WriteIniChecked(good, "INFO", "TOTALSEND1", "0"), "");
    EXPECT_EQ(ReadBytes(good), "[INFO]\r\nTOTALSEND1=0\r\n");
}

// The default is used when the file, its folder, the section or the key is missing. A key that is
// present with an empty value gives "", not the default.
TEST_F(IniAccess, ReadIniValueGivesTheDefaultWhenAbsent)
{
    ASSERT_TRUE(dir_.isValid());
    const QString path = Path("kemsa.ini");
    EXPECT_EQ(ReadIniValue(path, "INFO", "CGIPATH", "dflt"), "dflt");  // no file
    EXPECT_EQ(ReadIniValue(Path("missing/x.ini"), "INFO", "CGIPATH", "d2"), "d2");
    ASSERT_TRUE(WriteIniValue(path, "INFO", "CGIPATH", ""));
    EXPECT_EQ(ReadIniValue(path, "INFO", "CGIPATH", "dflt"), "");        // present, empty
    EXPECT_EQ(ReadIniValue(path, "INFO", "SENDTIME", "dflt"), "dflt");   // key absent
    EXPECT_EQ(ReadIniValue(path, "SSINFO", "CGIPATH", "dflt"), "dflt");  // section absent
    EXPECT_EQ(ReadIniValue(path, "info", "cgipath", "dflt"), "");        // names ignore case
}

// A port on 127.0.0.1 that nothing listens on: taken from the system, then freed.
int ClosedPort()
{
    // Port 0 lets the system choose a free port. A failed listen returns 0, which the caller's
    // ASSERT_GT rejects.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const int port = server.serverPort();
    server.close();
    return port;
}

// The "stale" text shows that a failed post replaces the response rather than adding to it.
TEST(PostHttp, NoServerGivesConnectError)
{
    const int port = ClosedPort();
    ASSERT_GT(port, 0);
    std::string response = "stale";
    const int status =
        PostHttp(80, "http://127.0.0.1:" + std::to_string(port) + "/cgi/send", "id=a", response);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(response, "connect error");
}

// A server that trickles its answer a byte at a time is never idle long
// enough for the idle timeout; the overall limit ends the post.
TEST(PostHttp, EndsAtItsOverallLimitHoweverSteadilyBytesTrickle)
{
    // Both routes are posted with the same limit, so only the trickling one can hit it.
    HttpRecorder server(QJsonObject{{"/cgi/send", TrickledAnswer(std::string(400, 'x'), 50)},
                                    {"/cgi/quick", Answer("ok")}});
    ASSERT_TRUE(server.ok());
    std::string response;
    // A post ended by the limit reports the same -1 and "connect error" as an unreachable server.
    // A finished post returns 1 with the body as its response.
    EXPECT_EQ(PostHttpDirect(80, server.Url("/cgi/send"), "id=a", response, 1000), -1);
    EXPECT_EQ(response, "connect error");
    // The limit does not touch a post that ends in time.
    EXPECT_EQ(PostHttpDirect(80, server.Url("/cgi/quick"), "id=a", response, 1000), 1);
    EXPECT_EQ(response, "ok");
}

TEST(WaitWithMessages, ProcessesEventsWhileWaitingAndWaitsLongEnough)
{
    struct Case {
        int timerMs;
        int waitMs;
    };
    // Covers both a timer already due and one due partway through the wait. In each, the wait must
    // last at least waitMs, and the 5000 ms upper bound is loose to allow for slow machines.
    for (const Case c : {Case{0, 60}, Case{25, 150}}) {
        SCOPED_TRACE("timer " + std::to_string(c.timerMs) + " wait " + std::to_string(c.waitMs));
        bool fired = false;
        qint64 firedAt = -1;
        QElapsedTimer clock;
        clock.start();
        QTimer::singleShot(c.timerMs, [&] {
            fired = true;
            firedAt = clock.elapsed();
        });
        WaitWithMessages(c.waitMs);
        const qint64 waited = clock.elapsed();
        EXPECT_TRUE(fired);
        // Checks that the timer was not run early, only while the wait was under way.
        EXPECT_GE(firedAt, c.timerMs);
        EXPECT_GE(waited, c.waitMs);
        EXPECT_LT(waited, c.waitMs + 5000);
    }
}

TEST(WaitWithMessages, ZeroStillProcessesPendingEvents)
{
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    // Even a zero wait processes the pending events once, so the zero-delay single shot queued
    // before it fires.
    WaitWithMessages(0);
    EXPECT_TRUE(fired);
}

}  // namespace
}  // namespace kemsa
