// Text rules of the upgrader: pure functions, no system calls.
#include "upgrader.h"

#include <limits>

namespace kemsa::upgrader {

// Skips leading spaces and tabs, takes one optional sign, then reads digits up to the first
// non-digit. Any trailing text is ignored, and text with no digits gives 0: " -42abc" gives -42.
long long ReadNumber(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr long long kMax = std::numeric_limits<long long>::max();
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // The test is exact, so value * 10 + digit never passes kMax. With value
        // 922337203685477580, digit 7 still fits and gives kMax, while digit 8 saturates. A
        // negative overflow gives -kMax, not the type's minimum.
        if (value > (kMax - digit) / 10)
            return negative ? -kMax : kMax;  // saturate: a huge number stays huge
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// Bytes are unsigned, so only bytes up to 32 (space and control characters) count as blank; bytes
// above 127 do not. The empty string is blank.
bool IsBlank(const std::string& text)
{
    for (unsigned char c : text)
        if (c > ' ')
            return false;
    return true;
}

// Only A to Z are folded; every other byte, non-ASCII included, must match exactly.
bool SameTextIgnoringAsciiCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(static_cast<unsigned char>(a[i])) != lower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Spaces and tabs outside quotes separate arguments, and runs of them give no empty arguments.
// Quotes toggle quoting, are dropped and may open mid-argument: a "b c"d gives a and b cd.
std::vector<std::string> SplitParameters(const std::string& text)
{
    std::vector<std::string> out;
    std::string current;
    bool inArgument = false;  // "" must still give an (empty) argument
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument)
                out.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        out.push_back(current);  // an unclosed quote ends with the text
    return out;
}

// Returns the text before the last slash: "." with no slash, "/" for "/x", and "a/b" for "a/b/".
std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Returns a copy of the environment without any entry starting exactly with name=, duplicates
// included. When value is non-null, name=value is appended at the end; a null value only removes.
std::vector<std::string> WithVariable(const std::vector<std::string>& environment,
                                      const std::string& name, const std::string* value)
{
    const std::string prefix = name + "=";
    std::vector<std::string> out;
    for (const auto& entry : environment)
        if (entry.compare(0, prefix.size(), prefix) != 0)
            out.push_back(entry);
    if (value)
        out.push_back(prefix + *value);
    return out;
}

}  // namespace kemsa::upgrader
