// The texts shown for main-list and user-list entries.
#include "core/codepage.h"
#include "recipients/displaytext.h"
#include "recipients/record.h"
#include "support/testutil.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace kemsa {
namespace {

using test::Cp;

// Groups show the count from count= under [info] in their file, found beside exeDir or by relative
// or absolute path, backslashes accepted and the spaces around 12 trimmed, then the file's name
// alone. A missing file, a blank count or a drive-style path gives (?); persons show their number
// in parentheses, and kinds 0 and 3 add a trailing ?.
TEST(MainLineText, GroupsShowTheCountStoredInTheirFile)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Passed to MainLineText with a trailing slash.
    const QString exeDir = tmp.path() + QLatin1Char('/');
    ASSERT_TRUE(QDir(exeDir).mkdir(QStringLiteral("sub")));
    ASSERT_TRUE(
        test::WriteBytes(exeDir + QString::fromUtf8("친구들.kul"), "[info]\r\ncount=4\r\n"));
    ASSERT_TRUE(test::WriteBytes(exeDir + QString::fromUtf8("sub/회사.kul"),
                                 "[i1]\r\nname=a\r\n[info]\r\ncount=  12 \r\n"));
    ASSERT_TRUE(test::WriteBytes(exeDir + QStringLiteral("blank.kul"), "[info]\r\ncount=\r\n"));
    // Dereferenced without a check, so the test relies on this path converting to CP949.
    const std::string absolute = *ToCp949(exeDir + QString::fromUtf8("sub/회사.kul"));

    struct Case {
        const char* what;
        RecipientRecord record;
        std::string want;
    } cases[] = {
        {"group, file beside the program",
         RecipientRecord::Make(Cp("친구들"), kKindGroup, Cp("친구들.kul")),
         Cp("<친구들>(4) 친구들.kul")},
        {"group, relative path with a folder",
         RecipientRecord::Make(Cp("회사"), kKindGroup, Cp("sub\\회사.kul")),
         Cp("<회사>(12) 회사.kul")},
        {"group, absolute path", RecipientRecord::Make(Cp("회사"), kKindGroup, absolute),
         Cp("<회사>(12) 회사.kul")},
        {"group, file missing", RecipientRecord::Make(Cp("없음"), kKindGroup, Cp("sub/없음.kul")),
         Cp("<없음>(?) 없음.kul")},
        {"group, blank count", RecipientRecord::Make("b", kKindGroup, "blank.kul"),
         "<b>(?) blank.kul"},
        {"group, drive-style path", RecipientRecord::Make("d", kKindGroup, "D:g.kul"),
         "<d>(?) g.kul"},
        {"person", RecipientRecord::Make(Cp("김:팀장;"), kKindPerson, "(02) 555-1212"),
         Cp("김:팀장; ((02) 555-1212)")},
        {"kind 0", RecipientRecord::Make("x", 0, "010"), "x (010)?"},
        {"kind 3", RecipientRecord::Make("x", 3, ""), "x ()?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainLineText(c.record, exeDir), c.want) << c.what;
}

// The user list shows groups without count or file, and any other kind, even 9, as name (number)
// with no trailing ?.
TEST(UserLineText, GroupsInDoubleBracketsOthersWithTheirNumber)
{
    struct Case {
        RecipientRecord record;
        std::string want;
    } cases[] = {
        {RecipientRecord::Make(Cp("친구들"), kKindGroup, "x.kul"), Cp("<<친구들>>")},
        {RecipientRecord::Make(Cp("홍길동"), kKindPerson, "010-1234-5678"),
         Cp("홍길동 (010-1234-5678)")},
        {RecipientRecord::Make("x", 9, "1", 1), "x (1)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserLineText(c.record), c.want) << c.want;
}

}  // namespace
}  // namespace kemsa
