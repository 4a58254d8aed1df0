// A second, deliberately plain implementation of the value scrambler, written
// from its description rather than from the program's code. The tests use it
// to produce settings files "as another copy of the program wrote them" and to
// read what the program wrote, so both directions are checked against an
// outside reference and not against themselves.
#pragma once

#include "build_settings.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace kemsa::test::ref {

// Key byte for each text byte: positions 1..n repeating; an empty key makes the
// default text stand in, but only its first character is ever reached.
class KeyWalk {
public:
    explicit KeyWalk(std::string_view key)
        : n_(key.size()), table_(key.empty() ? std::string_view(build::kScrambleDefault) : key)
    {
    }
    unsigned Next()
    {
        k_ = (k_ < n_) ? k_ + 1 : 1;
        return static_cast<unsigned char>(table_[k_ - 1]);
    }

private:
    size_t n_;
    std::string_view table_;
    size_t k_ = 0;
};

inline std::string Scramble(std::string_view plain, std::string_view key, unsigned start)
{
    std::string out;
    char digits[3];
    auto put = [&](unsigned v) {
        std::snprintf(digits, sizeof digits, "%02X", v & 0xFF);
        out += digits;
    };
    KeyWalk walk(key);
    put(start);
    unsigned prev = start & 0xFF;
    for (char c : plain) {
        const unsigned v = ((prev + static_cast<unsigned char>(c)) % 255) ^ walk.Next();
        put(v);
        prev = v;
    }
    return out;
}

// std::nullopt where the program's unscrambler must give up (and the
// wrappers answer an empty text).
inline std::optional<std::string> Unscramble(std::string_view text, std::string_view key)
{
    // Up to two digits starting at 1-based position `pos`, as a Pascal Copy
    // would cut them; -1 when one is not a hex digit or none is there.
    auto valueAt = [&](size_t pos) -> int {
        if (pos > text.size())
            return -1;
        const std::string_view digits = text.substr(pos - 1, 2);
        int value = 0;
        for (char c : digits) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return -1;
            value = value * 16 + d;
        }
        return value;
    };
    if (text.size() <= 2)
        return std::nullopt;
    int prev = valueAt(1);
    if (prev < 0)
        return std::nullopt;
    KeyWalk walk(key);
    std::string out;
    for (size_t p = 3;; p += 2) {
        const int c = valueAt(p);
        if (c < 0)
            return std::nullopt;
        const int x = c ^ static_cast<int>(walk.Next());
        out += static_cast<char>(prev < x ? x - prev : x - prev + 255);
        prev = c;
        if (!(p + 2 < text.size()))
            break;
    }
    return out;
}

}  // namespace kemsa::test::ref
