#include "recipients/phonenumber.h"

namespace kemsa {

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

bool IsKoreanMobile(std::string_view digits)
{
    if (digits.size() < 10 || digits.size() > 11 || digits.substr(0, 2) != "01")
        return false;
    for (char c : digits) {
        if (!IsDigit(c))
            return false;
    }
    switch (digits[2]) {
    case '0':
        return digits.size() == 11;
    case '1':
    case '6':
    case '7':
    case '8':
    case '9':
        return true;
    default:
        return false;
    }
}

PhoneNumber NormalizePhoneNumber(std::string_view text)
{
    PhoneNumber result;
    bool plus = false;
    bool seenDigit = false;
    for (char c : text) {
        // ASCII digits and '+' never occur as the second byte of a CP949
        // character, so a byte-wise walk reads only what was written as such.
        if (IsDigit(c)) {
            result.digits += c;
            seenDigit = true;
        } else if (c == '+' && !seenDigit) {
            plus = true;
        }
    }
    if (result.digits.empty())
        return result;

    std::string& d = result.digits;
    // The international forms of a Korean number: "+82 …", "0082 …", and a
    // bare "82 …" when what follows is a mobile number (a domestic number
    // never starts with 8).
    std::string_view national;
    if (plus && d.compare(0, 2, "82") == 0)
        national = std::string_view(d).substr(2);
    else if (!plus && d.compare(0, 4, "0082") == 0)
        national = std::string_view(d).substr(4);
    else if (!plus && d.compare(0, 2, "82") == 0 &&
             IsKoreanMobile("0" + std::string(std::string_view(d).substr(2))))
        national = std::string_view(d).substr(2);
    if (!national.empty()) {
        // "+82 010-…" is written too: the trunk zero is then already there.
        d = national.front() == '0' ? std::string(national) : "0" + std::string(national);
    } else if (plus) {
        d.insert(d.begin(), '+');
    }
    result.kind = IsKoreanMobile(d) ? NumberKind::Mobile : NumberKind::Other;
    return result;
}

std::string GroupedPhoneNumber(std::string_view digits)
{
    if (!IsKoreanMobile(digits))
        return std::string(digits);
    // 010-1234-5678, and the older 011-123-4567.
    const size_t middle = digits.size() - 7;
    std::string out(digits.substr(0, 3));
    out += '-';
    out.append(digits.substr(3, middle));
    out += '-';
    out.append(digits.substr(3 + middle));
    return out;
}

}  // namespace kemsa
