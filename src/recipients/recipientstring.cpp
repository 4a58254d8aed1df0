#include "recipients/recipientstring.h"

#include "core/codepage.h"
#include "core/logging.h"
#include "core/myutill.h"

namespace kemsa {

RecipientString BuildRecipientString(const RecipientRecord* target, const RecipientList* members,
                                     const std::vector<bool>& marks, std::string_view typedText)
{
    RecipientString result;
    try {
        if (target && target->att == kKindPerson) {
            result.text.append(target->Name()).append(":").append(target->Info());
            result.count = 1;
        } else if (target && target->att == kKindGroup) {
            const int n = members ? members->Count() : 0;
            for (int k = 1; k <= n; ++k) {
                if (static_cast<size_t>(k - 1) >= marks.size() || !marks[k - 1])
                    continue;
                const RecipientRecord& m = *members->Get(k);
                result.text.append(m.Name()).append(":").append(m.Info()).append(";");
                ++result.count;
            }
        } else {
            result.text = Ks("수신자:") + DigitsOnly(typedText);
            result.count = 1;
        }
    } catch (...) {
        LogCaught(lcCore(), QtWarningMsg, "building the recipient list failed");
        return {};
    }
    return result;
}

}  // namespace kemsa
