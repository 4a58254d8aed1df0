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

// The recipients of a send from the window: the same people as
// BuildRecipientString, each number read the one way (NormalizePhoneNumber,
// so "+82 10-…" goes out as "010…"), a number named twice sent to once, a
// recipient without any digit left out. A name cannot end its entry early
// or add a field to a form post: ':', ';', '&' and '=' in it become spaces.
struct WindowRecipients {
    std::string text;  // CP949, as BuildRecipientString lays it out
    int count = 0;     // the recipients in `text`
    int duplicates = 0;
    int withoutNumber = 0;
};
WindowRecipients BuildWindowRecipients(const RecipientRecord* target, const RecipientList* members,
                                       const std::vector<bool>& marks, std::string_view typedText);

}  // namespace kemsa
