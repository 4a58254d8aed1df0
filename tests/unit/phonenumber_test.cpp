// Reading phone numbers the one way, and the recipients of a window send
// built with it.
#include "recipients/phonenumber.h"
#include "recipients/recipientstring.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

namespace kemsa {
namespace {

using test::Cp;

// Each case gives a raw text, the digits NormalizePhoneNumber must keep and the kind it must
// assign. The cases cover separators and the +82, 82 and 0082 country prefixes, with and without
// the trunk zero. They also cover the mobile prefixes 010 and 011 to 019 at their allowed lengths,
// lengths outside them, foreign and landline numbers, and texts with no digits at all.
TEST(PhoneNumber, NormalisesAndClassifies)
{
    const NumberKind M = NumberKind::Mobile, O = NumberKind::Other, N = NumberKind::None;
    struct Case {
        const char* text;
        const char* digits;
        NumberKind kind;
    } cases[] = {
        {"010-1234-5678", "01012345678", M},
        {"010.1234.5678", "01012345678", M},
        {"(010) 1234 5678", "01012345678", M},
        {"+82 10-1234-5678", "01012345678", M},
        {"+82-010-1234-5678", "01012345678", M},  // the trunk zero written too
        {"82-10-1234-5678", "01012345678", M},
        {"0082 10 1234 5678", "01012345678", M},
        {"011-234-5678", "0112345678", M},
        {"016-2345-6789", "01623456789", M},
        {"017 234 5678", "0172345678", M},
        {"018-2345-6789", "01823456789", M},
        {"019-234-5678", "0192345678", M},
        {"010-234-5678", "0102345678", O},  // 010 has eight digits after it
        {"012-345-6789", "0123456789", O},  // no mobile prefix
        {"015-2345-6789", "01523456789", O},
        {"011-2345-67890", "011234567890", O},  // too long
        {"02-555-1212", "025551212", O},
        {"+82 2-555-1212", "025551212", O},  // a Korean landline
        {"82-2-555-1212", "8225551212", O},  // no mobile number after it: left as written
        {"+44 20 7946 0958", "+442079460958", O},
        {"1588-1234", "15881234", O},
        {"휴대폰: 010-1234-5678", "01012345678", M},
        {"010+1234", "0101234", O},  // a '+' after digits is no international mark
        {"", "", N},
        {"없음", "", N},
        {"+", "", N},
    };
    // The raw text is streamed with each failing expectation so the report names the case that
    // broke.
    for (const Case& c : cases) {
        const PhoneNumber n = NormalizePhoneNumber(Cp(c.text));
        EXPECT_EQ(n.digits, c.digits) << c.text;
        EXPECT_EQ(n.kind, c.kind) << c.text;
    }
}

// Only digits that read as a mobile number gain hyphens: eleven digits split 3-4-4 and ten digits
// split 3-3-4. A landline or foreign number comes back exactly as given.
TEST(PhoneNumber, GroupsMobileNumbersAsPeopleWriteThem)
{
    EXPECT_EQ(GroupedPhoneNumber("01012345678"), "010-1234-5678");
    EXPECT_EQ(GroupedPhoneNumber("0112345678"), "011-234-5678");
    EXPECT_EQ(GroupedPhoneNumber("01912345678"), "019-1234-5678");
    EXPECT_EQ(GroupedPhoneNumber("025551212"), "025551212");
    EXPECT_EQ(GroupedPhoneNumber("+442079460958"), "+442079460958");
}

TEST(WindowRecipients, DropsRepeatsAndNumberlessAndKeepsNamesInTheirField)
{
    const RecipientRecord group = RecipientRecord::Make("g", kKindGroup, "g.kul");
    RecipientList members;
    members.Add(RecipientRecord::Make(Cp("홍길동"), kKindPerson, "010-1234-5678", 1));
    members.Add(RecipientRecord::Make("again", kKindPerson, "+82 10 1234 5678", 1));
    members.Add(RecipientRecord::Make("none", kKindPerson, Cp("없음"), 1));
    members.Add(RecipientRecord::Make("a:b;c&smsnum=1", kKindPerson, "011 234 5678", 1));
    members.Add(RecipientRecord::Make("unchecked", kKindPerson, "01099998888", 0));
    members.Add(RecipientRecord::Make("land", kKindPerson, "02-555-1212", 1));
    // Marks match members by position. The fifth member is unmarked here, and its record's check
    // value is 0 as well.
    const std::vector<bool> marks = {true, true, true, true, false, true};

    // Traced: the first member gives 01012345678. The second normalises to the same digits, so it
    // is counted as a duplicate and not added. The third has no digits and counts as without
    // number. The fourth keeps its number, but the ':', ';', '&' and '=' in its name become spaces
    // so they cannot break the name:number; layout. The fifth is unmarked, and the landline is
    // kept. That leaves three entries, each ending in ';'.
    const WindowRecipients r = BuildWindowRecipients(&group, &members, marks, "");
    EXPECT_EQ(r.text, Cp("홍길동") + ":01012345678;a b c smsnum 1:0112345678;land:025551212;");
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.duplicates, 1);
    EXPECT_EQ(r.withoutNumber, 1);

    const RecipientRecord person = RecipientRecord::Make("p", kKindPerson, "+82 10-2222-3333");
    // A single person target gives one entry with no trailing ';', and its +82 number is written
    // with the trunk zero restored.
    const WindowRecipients one = BuildWindowRecipients(&person, nullptr, {}, "");
    EXPECT_EQ(one.text, "p:01022223333");
    EXPECT_EQ(one.count, 1);

    const RecipientRecord nothing;
    // A default-constructed record as target makes the typed number the recipient, placed under a
    // fixed name.
    const WindowRecipients typed = BuildWindowRecipients(&nothing, nullptr, {}, "+82 10 5555 6666");
    EXPECT_EQ(typed.text, Cp("수신자") + ":01055556666");
    EXPECT_EQ(typed.count, 1);

    const RecipientRecord foreign = RecipientRecord::Make("f", kKindPerson, "+44 20 7946 0958");
    // In the window text a foreign number keeps its digits but loses the '+' that
    // NormalizePhoneNumber keeps.
    EXPECT_EQ(BuildWindowRecipients(&foreign, nullptr, {}, "").text, "f:442079460958");

    const RecipientRecord empty = RecipientRecord::Make("e", kKindPerson, "-");
    // A number with no digits leaves the text empty; the record is counted under withoutNumber and
    // not under count.
    const WindowRecipients dropped = BuildWindowRecipients(&empty, nullptr, {}, "");
    EXPECT_EQ(dropped.text, "");
    EXPECT_EQ(dropped.count, 0);
    EXPECT_EQ(dropped.withoutNumber, 1);
}

}  // namespace
}  // namespace kemsa
