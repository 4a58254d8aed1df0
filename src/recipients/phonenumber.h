// One reading of a phone number for everything that takes numbers from
// people: the import, the entry dialog and the window's send.
#pragma once

#include <string>
#include <string_view>

namespace kemsa {

enum class NumberKind {
    Mobile,  // a Korean mobile number of the right length
    Other,   // digits, but no Korean mobile number: a warning, a gateway may still take it
    None,    // no digit at all
};

struct PhoneNumber {
    // The number as it is stored and sent: a Korean number as dialled at
    // home ("+82 10-1234-5678" gives "01012345678"), any other number as its
    // digits, with the '+' of an international form kept.
    std::string digits;
    NumberKind kind = NumberKind::None;
};

// `text` is ASCII or CP949 (only its ASCII digits and a leading '+' count).
PhoneNumber NormalizePhoneNumber(std::string_view text);
// True for 010 with 8 more digits, and 011, 016, 017, 018, 019 with 7 or 8.
bool IsKoreanMobile(std::string_view digits);
// The number grouped as people write it ("010-1234-5678") when it is a
// Korean mobile number; otherwise `digits` as it is.
std::string GroupedPhoneNumber(std::string_view digits);

}  // namespace kemsa
