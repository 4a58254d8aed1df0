// The recipient record, the list that owns copies of records, and the
// recipient string built from a send target.
#include "recipients/recipientstring.h"
#include "recipients/record.h"
#include "support/testutil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace kemsa {
namespace {

using test::Cp;

// n bytes that differ from position to position, so a cut shows where it fell.
std::string Pattern(size_t n)
{
    // Letters cycle A to Z, so Pattern(28) is the alphabet followed by "AB".
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += static_cast<char>('A' + i % 26);
    return s;
}

// The name is cut at 200 bytes and the info at 255 bytes, and values of exactly those lengths stay
// whole. The cut ignores character boundaries, and anything after an embedded NUL byte is dropped.
// Values containing ':' or ';' are stored as given.
TEST(RecipientRecord, TextsAreCutToTheirByteLimits)
{
    const std::string name250 = Pattern(250);
    const std::string info300 = Pattern(300);
    // 199 ASCII bytes and a two-byte character: the cut at 200 keeps the lead byte only.
    const std::string splitName = Pattern(199) + Cp("홍");
    struct Case {
        std::string name, info, wantName, wantInfo;
    } cases[] = {
        {name250, info300, name250.substr(0, 200), info300.substr(0, 255)},
        {Pattern(200), Pattern(255), Pattern(200), Pattern(255)},
        {splitName, "", splitName.substr(0, 200), ""},
        {"ab\0cd"s, "01\0 9"s, "ab", "01"},
        {Cp("김:팀장;"), "(02) 555-1212", Cp("김:팀장;"), "(02) 555-1212"},
    };
    for (const Case& c : cases) {
        const RecipientRecord r = RecipientRecord::Make(c.name, kKindPerson, c.info, 1);
        EXPECT_EQ(r.Name(), c.wantName);
        EXPECT_EQ(r.Info(), c.wantInfo);
        // Make stores the kind and the check value exactly as passed.
        EXPECT_EQ(r.att, kKindPerson);
        EXPECT_EQ(r.chk, 1);
    }
    // Setting shorter values after full-length ones must leave no bytes of the old text behind.
    RecipientRecord shrink = RecipientRecord::Make(Pattern(200), kKindGroup, Pattern(255));
    shrink.SetName("x");
    shrink.SetInfo("");
    EXPECT_EQ(shrink.Name(), "x");
    EXPECT_EQ(shrink.Info(), "");
}

// Positions run 1..Count, the list's one-based order, so this collects the names in list order.
std::vector<std::string> Names(const RecipientList& list)
{
    std::vector<std::string> names;
    for (int k = 1; k <= list.Count(); ++k)
        names.emplace_back(list.Get(k)->Name());
    return names;
}

// Every record gets the person kind and the same info, so only the names tell the entries apart.
RecipientList ListOf(const std::vector<std::string>& names)
{
    RecipientList list;
    for (const std::string& n : names)
        list.Add(RecipientRecord::Make(n, kKindPerson, "010"));
    return list;
}

// Add returns the new entry's one-based position, and Get answers nullptr for any position outside
// 1..Count. A kind outside the named constants, such as 7, is stored as given.
TEST(RecipientList, AddGetDeleteUseOneBasedPositions)
{
    RecipientList list;
    EXPECT_EQ(list.Add(RecipientRecord::Make("a", kKindPerson, "1")), 1);
    EXPECT_EQ(list.Add(RecipientRecord::Make("b", kKindGroup, "b.kul")), 2);
    EXPECT_EQ(list.Add(RecipientRecord::Make("c", 7, "3")), 3);
    for (int bad : {-1, 0, 4})
        EXPECT_EQ(list.Get(bad), nullptr) << bad;
    ASSERT_NE(list.Get(2), nullptr);
    EXPECT_EQ(list.Get(2)->att, kKindGroup);
    EXPECT_EQ(list.Get(3)->att, 7);

    // Delete returns false for positions outside 1..Count and leaves the list as it was. After
    // position 2 is deleted, the later entries shift down one place.
    EXPECT_FALSE(list.Delete(0));
    EXPECT_FALSE(list.Delete(4));
    EXPECT_TRUE(list.Delete(2));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Get(1), nullptr);
}

// Add stores its own copy, so later edits to the source do not reach the list. Copying the list
// copies its records too, which is why the two lists hand out different addresses for the same
// position.
TEST(RecipientList, EntriesArePrivateCopies)
{
    RecipientRecord source = RecipientRecord::Make("a", kKindPerson, "1");
    RecipientList list;
    list.Add(source);
    source.SetName("changed");
    EXPECT_EQ(list.Get(1)->Name(), "a");

    RecipientList copy = list;
    copy.Get(1)->SetName("copy");
    EXPECT_EQ(list.Get(1)->Name(), "a");
    EXPECT_NE(copy.Get(1), list.Get(1));
}

// Move takes the entry out first and then inserts it at the target position, counted in the
// shortened list. Moving 1 to 3 in A B C D removes A, leaving B C D, then puts A third: B C A D.
// Moving an entry onto itself succeeds with no change. An out-of-range from or to fails and keeps
// the order.
TEST(RecipientList, MoveTakesTheEntryOutAndInsertsItAtTheTarget)
{
    struct Case {
        int from, to;
        bool ok;
        std::vector<std::string> want;
    } cases[] = {
        {3, 1, true, {"C", "A", "B", "D"}},  // dragging the third line onto the first
        {1, 3, true, {"B", "C", "A", "D"}},  {4, 1, true, {"D", "A", "B", "C"}},
        {1, 4, true, {"B", "C", "D", "A"}},  {2, 2, true, {"A", "B", "C", "D"}},
        {0, 1, false, {"A", "B", "C", "D"}}, {1, 5, false, {"A", "B", "C", "D"}},
    };
    for (const Case& c : cases) {
        RecipientList list = ListOf({"A", "B", "C", "D"});
        EXPECT_EQ(list.Move(c.from, c.to), c.ok) << c.from << "->" << c.to;
        EXPECT_EQ(Names(list), c.want) << c.from << "->" << c.to;
    }
}

// A pointer obtained from Get must stay valid and keep pointing at the same record through a
// thousand adds, a delete and a move. So records may not change address when the list grows or
// reorders.
TEST(RecipientList, HandlesStayValidThroughAddsDeletesAndMoves)
{
    RecipientList list = ListOf({"A", "B", "C"});
    RecipientRecord* b = list.Get(2);
    for (int i = 0; i < 1000; ++i)  // enough to reallocate any storage several times
        list.Add(RecipientRecord::Make("x" + std::to_string(i), kKindPerson, ""));
    EXPECT_TRUE(list.Delete(1));
    EXPECT_TRUE(list.Move(1, list.Count()));
    EXPECT_EQ(b->Name(), "B");
    // IndexOf finds a record by its address, here at the last position after the move. It answers
    // 0 for nullptr and for a record that is not in the list.
    EXPECT_EQ(list.IndexOf(b), list.Count());
    b->SetInfo("edited in place");
    EXPECT_EQ(list.Get(list.Count())->Info(), "edited in place");
    EXPECT_EQ(list.IndexOf(nullptr), 0);
    RecipientRecord stranger;
    EXPECT_EQ(list.IndexOf(&stranger), 0);
}

// Unlike the window recipients, BuildRecipientString writes name:info as stored, without
// normalising numbers or replacing characters in names. A person target gives one entry with no
// ';'. A group target gives one entry per checked member, each ending in ';'.
TEST(RecipientString, FromTheSendTarget)
{
    const RecipientRecord person =
        RecipientRecord::Make(Cp("홍길동"), kKindPerson, "010-1234-5678");
    const RecipientRecord group = RecipientRecord::Make(Cp("친구들"), kKindGroup, Cp("친구들.kul"));
    const RecipientRecord other = RecipientRecord::Make("x", 3, "010");
    RecipientList members;
    members.Add(RecipientRecord::Make(Cp("김철수"), kKindPerson, "010-1111-2222"));
    members.Add(RecipientRecord::Make(Cp("이영희"), kKindPerson, "010-3333-4444"));
    members.Add(RecipientRecord::Make(Cp("김:팀장;"), kKindPerson, "(02) 555-1212"));
    const std::string typed = "010-555 1234 (home)";
    const std::string typedDigits = Cp("수신자:") + "0105551234";

    struct Case {
        const char* what;
        const RecipientRecord* target;
        std::vector<bool> marks;
        std::string text;
        int count;
    } cases[] = {
        {"person: no trailing ';'", &person, {}, Cp("홍길동:010-1234-5678"), 1},
        {"group, first and third checked",
         &group,
         {true, false, true},
         Cp("김철수:010-1111-2222;김:팀장;:(02) 555-1212;"),
         2},
        {"group, none checked", &group, {false, false, false}, "", 0},
        {"group, marks missing count as unchecked",
         &group,
         {false, true},
         Cp("이영희:010-3333-4444;"),
         1},
        {"no target", nullptr, {}, typedDigits, 1},
        {"another kind", &other, {true, true, true}, typedDigits, 1},
    };
    // All cases pass the same typed text. It is used only with no target, or with a target whose
    // kind is neither person nor group, and then just its digits are kept, under a fixed name.
    for (const Case& c : cases) {
        const RecipientString r = BuildRecipientString(c.target, &members, c.marks, typed);
        EXPECT_EQ(r.text, c.text) << c.what;
        EXPECT_EQ(r.count, c.count) << c.what;
    }
    // A group target with no member list gives an empty text and count 0, even though a mark is
    // set.
    const RecipientString noMembers = BuildRecipientString(&group, nullptr, {true}, typed);
    EXPECT_EQ(noMembers.text, "");
    EXPECT_EQ(noMembers.count, 0);
}

}  // namespace
}  // namespace kemsa
