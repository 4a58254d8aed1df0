/*
 * Builds the recipient text of one send from a person, the marked members of a group, or typed
 * text. BuildRecipientString lays entries out as they are stored. BuildWindowRecipients reads each
 * number through NormalizePhoneNumber, counts duplicates and entries without digits instead of
 * sending them, and makes names harmless to the layout. Both catch any exception, log it and
 * return an empty result rather than a partial one.
 */
#include "recipients/recipientstring.h"

#include "core/codepage.h"
#include "core/logging.h"
#include "core/myutill.h"
#include "recipients/phonenumber.h"

#include <unordered_set>

namespace kemsa {

RecipientString BuildRecipientString(const RecipientRecord* target, const RecipientList* members,
                                     const std::vector<bool>& marks, std::string_view typedText)
{
    RecipientString result;
    try {
        // A person gives "name:number" with no trailing ';'.
        if (target && target->att == kKindPerson) {
            result.text.append(target->Name()).append(":").append(target->Info());
            result.count = 1;
        } else if (target && target->att == kKindGroup) {
            const int n = members ? members->Count() : 0;
            for (int k = 1; k <= n; ++k) {
                // Marks shorter than the member list leave the remaining members out.
                if (static_cast<size_t>(k - 1) >= marks.size() || !marks[k - 1])
                    continue;
                const RecipientRecord& m = *members->Get(k);
                result.text.append(m.Name()).append(":").append(m.Info()).append(";");
                ++result.count;
            }
        } else {
            // Reached with no target, or an att that is neither group nor person.
            result.text = Ks("수신자:") + DigitsOnly(typedText);
            result.count = 1;
        }
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "building the recipient list failed");
        return {};
    }
    return result;
}

WindowRecipients BuildWindowRecipients(const RecipientRecord* target, const RecipientList* members,
                                       const std::vector<bool>& marks, std::string_view typedText)
{
    WindowRecipients result;
    try {
        // Keyed by the normalized digits: "+82 10-1234-5678" and "010-1234-5678" both give
        // "01012345678", so the second is counted as a duplicate.
        std::unordered_set<std::string> seen;
        auto add = [&](std::string_view name, std::string_view info) {
            std::string digits = NormalizePhoneNumber(info).digits;
            // What goes out is digits only: a '+' would be a blank in a form post.
            if (!digits.empty() && digits.front() == '+')
                digits.erase(0, 1);
            if (digits.empty()) {
                ++result.withoutNumber;
                return;
            }
            if (!seen.insert(digits).second) {
                ++result.duplicates;
                return;
            }
            // The separator goes before every entry but the first, so a single person or typed
            // number has no trailing ';'.
            if (result.count > 0)
                result.text += ';';
            for (char c : name)
                result.text += (c == ':' || c == ';' || c == '&' || c == '=') ? ' ' : c;
            result.text.append(":").append(digits);
            ++result.count;
        };
        if (target && target->att == kKindPerson) {
            add(target->Name(), target->Info());
        } else if (target && target->att == kKindGroup) {
            const int n = members ? members->Count() : 0;
            for (int k = 1; k <= n; ++k) {
                if (static_cast<size_t>(k - 1) < marks.size() && marks[k - 1])
                    add(members->Get(k)->Name(), members->Get(k)->Info());
            }
            // The group form ends in ';' like BuildRecipientString, but only when at least one
            // member went in.
            if (result.count > 0)
                result.text += ';';
        } else {
            // Typed text is read like a stored number, under a fixed name.
            add(Ks("수신자"), typedText);
        }
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "building the recipient list failed");
        return {};
    }
    return result;
}

}  // namespace kemsa
