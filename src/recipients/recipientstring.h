// The recipients of one send, from the send target.
#pragma once

#include "recipients/record.h"

#include <string>
#include <string_view>
#include <vector>

namespace kemsa {

struct RecipientString {
    std::string text;  // CP949
    int count = 0;
};

// A person gives "name:info" (count 1); a group gives "name:info;" for every
// member whose mark is set (marks[k-1] for member k), count = such members;
// no target or another kind gives "수신자:" and the digits of `typedText`.
RecipientString BuildRecipientString(const RecipientRecord* target, const RecipientList* members,
                                     const std::vector<bool>& marks, std::string_view typedText);

}  // namespace kemsa
