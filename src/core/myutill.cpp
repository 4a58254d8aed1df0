/*
 * Byte-level helpers for CP949 text and small routines of the program. They trim text, upper-case
 * ASCII letters while skipping double-byte characters, and scramble text reversibly into hex under
 * a cycling key. They also read integers strictly, split fields, pump events or wait, and give a
 * few name and text helpers. Several wrappers catch any exception, log it on the core category and
 * return an empty or unchanged result.
 */
#include "core/myutill.h"

#include "build_settings.h"
#include "core/codepage.h"
#include "core/logging.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>
#include <QTimer>

#include <exception>

namespace kemsa {

// Bytes 0 through 32 (controls and space) are cut from both ends; an all-blank text gives an empty
// string.
std::string TrimBytes(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return std::string(text.substr(begin, end - begin));
}

// A byte from 0x81 to 0xFE is taken as a lead byte and the byte after it is skipped unchanged.
// Only ASCII a to z outside double-byte characters become upper case, so "ab" becomes "AB".
std::string UpperAsciiCp949(std::string_view text)
{
    std::string out(text);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (byte >= 0x81 && byte <= 0xFE) {
            ++i;  // a lead byte: its trail byte may look like an ASCII letter
            continue;
        }
        if (byte >= 'a' && byte <= 'z')
            out[i] = static_cast<char>(byte - 'a' + 'A');
    }
    return out;
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// One or two hex digits; -1 when any is not hexadecimal.
int HexValue(std::string_view digits)
{
    int value = 0;
    for (char c : digits) {
        const int d = HexDigit(c);
        if (d < 0)
            return -1;
        value = value * 16 + d;
    }
    return digits.empty() ? -1 : value;
}

// Writes the low byte of `value` as two upper-case hex digits, high nibble first; for example, 171
// gives "AB".
void AppendHex(std::string& out, unsigned value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += kDigits[(value >> 4) & 0xF];
    out += kDigits[value & 0xF];
}

}  // namespace

// Encoding writes the start byte in hex, then each text byte b as ((prev + b) mod 255) XOR the
// next key byte, with prev the byte just written. The result is 2 + 2n hex digits. Decoding undoes
// this: x = digit pair XOR key byte, and the plain byte is x - prev, plus 255 when x is not above
// prev.
bool ScrambleCore(std::string_view text, std::string_view key, bool encode, int start,
                  std::string& out)
{
    out.clear();
    // An empty key uses the first character of the default text for every byte.
    const std::string_view effectiveKey =
        key.empty() ? std::string_view(build::kScrambleDefault, 1) : key;
    const size_t n = effectiveKey.size();
    size_t k = 0;
    auto nextKeyByte = [&]() -> unsigned {
        // k runs from 1 to n and then wraps back to 1, so the key repeats from its first byte
        // after its last.
        k = (k < n) ? k + 1 : 1;
        return static_cast<unsigned char>(effectiveKey[k - 1]);
    };

    if (encode) {
        const unsigned r = static_cast<unsigned>(start) & 0xFF;
        out.reserve(2 + 2 * text.size());
        AppendHex(out, r);
        unsigned prev = r;
        for (char c : text) {
            const unsigned b = static_cast<unsigned char>(c);
            const unsigned v = ((prev + b) % 255) ^ nextKeyByte();
            AppendHex(out, v);
            prev = v;
        }
        return true;
    }

    const size_t length = text.size();
    // Two digits or fewer hold only the start byte, so such a text is refused.
    if (length <= 2)
        return false;
    int prev = HexValue(text.substr(0, 2));
    if (prev < 0)
        return false;
    // Positions count from 1: the pair at 3 is always read (a three-digit text
    // reads its third digit alone), a later pair at p only while p < length.
    for (size_t p = 3; p == 3 || p < length; p += 2) {
        const int c = HexValue(text.substr(p - 1, 2));
        if (c < 0) {
            out.clear();
            return false;
        }
        const int x = c ^ static_cast<int>(nextKeyByte());
        // For example, scrambling "A" (0x41) with start 0x10 and key "A" gives "1010". Decoding
        // it: prev 0x10, c 0x10, x = 0x10 XOR 0x41 = 0x51, and 0x51 - 0x10 = 0x41.
        const int plain = (prev < x) ? x - prev : x - prev + 255;
        out += static_cast<char>(static_cast<unsigned char>(plain));
        prev = c;
    }
    return true;
}

std::string ScrambleText(std::string_view plain, std::string_view key)
{
    if (plain.empty())
        return {};
    try {
        std::string out;
        // A random start byte on each call makes the same text scramble differently each time,
        // while it still unscrambles the same.
        const int start = static_cast<int>(QRandomGenerator::global()->bounded(256));
        return ScrambleCore(plain, key, true, start, out) ? out : std::string();
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "scrambling a text failed");
        return {};
    }
}

std::string UnscrambleText(std::string_view scrambled, std::string_view key)
{
    if (scrambled.empty())
        return {};
    try {
        std::string out;
        return ScrambleCore(scrambled, key, false, 0, out) ? out : std::string();
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "unscrambling a text failed");
        return {};
    }
}

// Accepts leading spaces, one sign, then either a "$", "x", "X" or "0x" prefix with hex digits, or
// decimal digits. Any other character, no digits, or a value out of range gives 0. For example,
// "-2147483648" gives the int32 minimum, "2147483648" gives 0, and "$FFFFFFFF" gives -1.
int32_t SafeStrToInt(std::string_view text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < n && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return 0;

    uint64_t value = 0;
    if (hex) {
        for (; i < n; ++i) {
            const int d = HexDigit(text[i]);
            if (d < 0)
                return 0;
            value = value * 16 + static_cast<unsigned>(d);
            if (value > 0xFFFFFFFFull)
                return 0;
        }
        // Hexadecimal gives the 32-bit pattern, as the classic Pascal reader does.
        const auto pattern = static_cast<uint32_t>(value);
        return static_cast<int32_t>(negative ? 0u - pattern : pattern);
    }
    // The negative limit is one larger because -2147483648 fits in int32_t while 2147483648 does
    // not.
    const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    for (; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return 0;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
        if (value > limit)
            return 0;
    }
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(value)
                                         : static_cast<int64_t>(value));
}

// Returns field `index`, counted from 0, between separators. A negative index or one past the last
// field gives an empty string. For example, "a,,b" split on ',' gives "b" at index 2.
std::string SplitField(std::string_view text, char separator, int index)
{
    if (index < 0)
        return {};
    int passed = 0;
    size_t fieldStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != separator)
            continue;
        if (passed == index)
            return std::string(text.substr(fieldStart, i - fieldStart));
        ++passed;
        fieldStart = i + 1;
    }
    if (passed == index)
        return std::string(text.substr(fieldStart));
    return {};
}

void PumpMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void WaitWithMessages(int ms)
{
    // Events are only pumped on the application's own thread; without an application object, or on
    // another thread, the wait is a plain sleep.
    if (!QCoreApplication::instance() || QThread::currentThread() != qApp->thread()) {
        SleepMs(ms);
        return;
    }
    // A zero or negative wait still handles the pending events once.
    if (ms <= 0) {
        PumpMessages();
        return;
    }
    // A local event loop sleeps until an event or the deadline arrives, so the
    // wait costs no processor time and ends on time.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void SleepMs(int ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

// When the host name has no CP949 conversion the result is empty; otherwise it is cut to at most
// 255 bytes.
std::string GetComputerNameText()
{
    try {
        const auto name = ToCp949(QSysInfo::machineHostName());
        if (!name)
            return {};
        return name->substr(0, 255);
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "reading the computer's name failed");
        return {};
    }
}

std::string DigitsOnly(std::string_view text)
{
    try {
        std::string digits;
        for (char c : text) {
            if (c >= '0' && c <= '9')
                digits += c;
        }
        return digits;
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "taking the digits of a text failed");
        return {};
    }
}

// Cuts the path after the last '\', ':' or '/', then drops the last dot and what follows it. For
// example, "C:\dir\a.b.txt" gives "a.b", and a name without a dot stays whole.
std::string FileBaseName(std::string_view path)
{
    try {
        const size_t cut = path.find_last_of("\\:/");
        std::string_view name = (cut == std::string_view::npos) ? path : path.substr(cut + 1);
        const size_t dot = name.rfind('.');
        if (dot != std::string_view::npos)
            name = name.substr(0, dot);
        return std::string(name);
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "taking the base name of a path failed");
        return std::string(path);
    }
}

void DebugOut(std::string_view text)
{
    // A diagnostic text for whoever debugs the program: a debug line, shown
    // once switched on (QT_LOGGING_RULES="kemsa.core.debug=true").
    try {
        // Returns before converting the text when the debug lines are switched off.
        if (!lcCore().isDebugEnabled())
            return;
        const std::string line = Cp949ToUtf8(text);
        qCDebug(lcCore, "%s", line.c_str());
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "writing a diagnostic text failed");
    }
}

}  // namespace kemsa
