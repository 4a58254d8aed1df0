// The settings scrambler: the scrambled form is 2 + 2n capital hex digits,
// it unscrambles to the plain text except for the two bytes the format cannot
// carry (a byte 0 comes back as 255 unless the value before it is 255; a byte
// 255 comes back as 0 when the value before it is 255), and the unscrambler
// takes any text without harm.
//
// Input: the key length (first byte), the key, the start value, then the plain
// text; the whole input is also handed to the unscrambler as it is.
#include "fuzzsupport.h"

#include "core/myutill.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using kemsa::fuzz::Hex;

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

void CheckRoundTrip(std::string_view plain, std::string_view key, int start)
{
    std::string scrambled;
    FUZZ_CHECK(kemsa::ScrambleCore(plain, key, true, start, scrambled));
    FUZZ_CHECK(scrambled.size() == 2 + 2 * plain.size(), Hex(plain));
    for (const char c : scrambled)
        FUZZ_CHECK((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'), scrambled);
    FUZZ_CHECK(HexValue(scrambled[0]) * 16 + HexValue(scrambled[1]) == start, scrambled);

    // Each plain byte comes back, except the two the format cannot carry.
    std::string expected(plain);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int prev = HexValue(scrambled[2 * i]) * 16 + HexValue(scrambled[2 * i + 1]);
        const auto b = static_cast<unsigned char>(expected[i]);
        if (b == 0 && prev != 255)
            expected[i] = static_cast<char>(255);
        else if (b == 255 && prev == 255)
            expected[i] = 0;
    }
    const std::string back = kemsa::UnscrambleText(scrambled, key);
    FUZZ_CHECK(back == expected,
               "plain " + Hex(plain) + " key " + Hex(key) + " came back " + Hex(back));
}

void CheckUnscrambleAnything(std::string_view text, std::string_view key)
{
    const std::string plain = kemsa::UnscrambleText(text, key);
    if (plain.empty())
        return;
    // Only hex digits unscramble, one plain byte per pair after the start.
    FUZZ_CHECK(text.size() > 2, Hex(text));
    FUZZ_CHECK(plain.size() == (text.size() == 3 ? 1 : (text.size() - 2) / 2), Hex(text));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.empty())
        return 0;
    const std::size_t keyLength =
        std::min<std::size_t>(static_cast<unsigned char>(input[0]) % 17, input.size() - 1);
    const std::string_view key = input.substr(1, keyLength);
    std::string_view rest = input.substr(1 + keyLength);
    int start = 0;
    if (!rest.empty()) {
        start = static_cast<unsigned char>(rest[0]);
        rest.remove_prefix(1);
    }
    CheckRoundTrip(rest, key, start);
    CheckUnscrambleAnything(rest, key);
    CheckUnscrambleAnything(input, key);
    return 0;
}
