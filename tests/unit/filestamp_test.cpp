// Release stamps: splitting and repairing a stamp, the file-date range, the
// round trip through a real file, and which release counts as newer.
#include "update/filestamp.h"

#include "support/testutil.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

namespace kemsa {

// Found by GoogleTest beside the type, so a failed row prints a readable stamp.
void PrintTo(const StampParts& p, std::ostream* os)
{
    *os << p.year << '-' << p.month << '-' << p.day << ' ' << p.hour << ':' << p.minute << ':'
        << p.second;
}

namespace {

// One table row: a raw date and time, and the parts NormaliseStamp must produce from them.
struct NormaliseCase {
    const char* what;
    int32_t date, time;
    StampParts expected;
};

class NormaliseTest : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseTest, SplitsAndRepairs)
{
    const NormaliseCase& c = GetParam();
    EXPECT_EQ(NormaliseStamp(c.date, c.time), c.expected) << c.what;
}

// Dates are yyyymmdd and times hhmmss read as plain numbers, so 93005 is 09:30:05. A field past
// its range becomes 0 (1 for month and day) and carries just one, not the excess: 23:59:99 gives
// second 0, minute 60 becomes 0, hour 24 becomes 0, day 16. A day within 31 but past the month's
// end is clamped instead, so 30 April plus a day stays 30 April.
INSTANTIATE_TEST_SUITE_P(
    Table, NormaliseTest,
    ::testing::Values(
        NormaliseCase{
            "time before ten o'clock has five digits", 20240315, 93005, {2024, 3, 15, 9, 30, 5}},
        NormaliseCase{"midnight", 20240315, 0, {2024, 3, 15, 0, 0, 0}},
        NormaliseCase{"hour 24 minute 60: minute 0, hour 25 -> 0, a day carried",
                      20240315,
                      246000,
                      {2024, 3, 16, 0, 0, 0}},
        NormaliseCase{
            "second 99 carries through minute and hour", 20240315, 235999, {2024, 3, 16, 0, 0, 0}},
        NormaliseCase{"31 December + a day: day 32 -> 1 of month 13 -> next January",
                      20231231,
                      240000,
                      {2024, 1, 1, 0, 0, 0}},
        NormaliseCase{"31 January + a day: 1 February", 20240131, 240000, {2024, 2, 1, 0, 0, 0}},
        NormaliseCase{"30 April + a day is clamped back, not moved to May",
                      20240430,
                      240000,
                      {2024, 4, 30, 0, 0, 0}},
        NormaliseCase{"30 February in a leap year", 20240230, 120000, {2024, 2, 29, 12, 0, 0}},
        NormaliseCase{"30 February otherwise", 20230230, 120000, {2023, 2, 28, 12, 0, 0}},
        NormaliseCase{"2100 is no leap year", 21000229, 0, {2100, 2, 28, 0, 0, 0}},
        NormaliseCase{"2000 is a leap year", 20000229, 0, {2000, 2, 29, 0, 0, 0}},
        NormaliseCase{"31 June", 20240631, 0, {2024, 6, 30, 0, 0, 0}},
        NormaliseCase{"day 0 becomes 1", 20240300, 0, {2024, 3, 1, 0, 0, 0}},
        NormaliseCase{"month 0 becomes 1", 20240015, 0, {2024, 1, 15, 0, 0, 0}},
        NormaliseCase{"month 13 is January of the next year", 20241315, 0, {2025, 1, 15, 0, 0, 0}},
        NormaliseCase{"day 32 moves the month on", 20240532, 0, {2024, 6, 1, 0, 0, 0}},
        NormaliseCase{"a time of seven digits keeps its last six",
                      20240315,
                      1234567,
                      {2024, 3, 15, 23, 46, 0}},
        NormaliseCase{
            "a date of nine digits keeps its last eight", 120240315, 0, {2024, 3, 15, 0, 0, 0}},
        NormaliseCase{"negative time is read as 4294967295 -> 96:72:95",
                      20240315,
                      -1,
                      {2024, 3, 16, 0, 0, 0}},
        NormaliseCase{
            "negative date is read as 4294967295 -> 9496-72-95", -1, 0, {9497, 1, 1, 0, 0, 0}},
        NormaliseCase{"date 0: year, month and day become 1", 0, 0, {1, 1, 1, 0, 0, 0}}));

// A file whose last-write time is known, to see what a call changes.
class StampFile : public ::testing::Test {
protected:
    // Each test gets a fresh file with known bytes in its own temporary directory, so stamps touch
    // nothing else and the bytes can be checked afterwards.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("exetempup.tmp"));
        ASSERT_TRUE(test::WriteBytes(path_, "build bytes"));
    }
    // A new QFileInfo each call, so the time is read from the file again rather than from an
    // earlier result.
    QDateTime Modified() const
    {
        return QFileInfo(path_).fileTime(QFileDevice::FileModificationTime);
    }

    QTemporaryDir dir_;
    QString path_;
};

struct RangeCase {
    int32_t date, time;
    bool accepted;
};

class FileDateRange : public StampFile, public ::testing::WithParamInterface<RangeCase> {};

// The range is judged after normalising: 1979-12-31 24:00:00 carries to 1 January 1980 and is
// accepted, 2107-12-31 24:00:00 carries into 2108 and is refused, and dates 0, 1900 and -1 are
// refused.
TEST_P(FileDateRange, OnlyYears1980To2107AreStamped)
{
    const RangeCase& c = GetParam();
    // A known stamp first, so that before is a fixed value a refused call can be compared with.
    ASSERT_TRUE(SetFileDateTime(20200606, 120000, path_));
    const QDateTime before = Modified();

    EXPECT_EQ(SetFileDateTime(c.date, c.time, path_), c.accepted);
    if (!c.accepted) {
        EXPECT_EQ(Modified(), before) << "a refused stamp must leave the file alone";
    }
    // The content must stay the same whether the stamp was accepted or refused.
    EXPECT_EQ(test::ReadBytes(path_), "build bytes");
}

INSTANTIATE_TEST_SUITE_P(Table, FileDateRange,
                         ::testing::Values(RangeCase{19800101, 0, true},
                                           RangeCase{19791231, 235959, false},
                                           RangeCase{19791231, 240000, true},  // carried into 1980
                                           RangeCase{21071231, 235959, true},
                                           RangeCase{21071231, 240000, false},  // carried into 2108
                                           RangeCase{0, 0, false}, RangeCase{19000101, 0, false},
                                           RangeCase{-1, 0, false}));

struct RoundTripCase {
    int32_t setDate, setTime;
    int32_t readDate, readTime;
};

class SetThenGet : public StampFile, public ::testing::WithParamInterface<RoundTripCase> {};

// What is read back is the normalised stamp, e.g. 20231231 240000 reads as 20240101 and 0.
TEST_P(SetThenGet, ReadsTheNormalisedStampBack)
{
    const RoundTripCase& c = GetParam();
    ASSERT_TRUE(SetFileDateTime(c.setDate, c.setTime, path_));
    // Seeded with -7, so a call that reports success without writing both outputs fails the
    // comparisons.
    int32_t date = -7, time = -7;
    ASSERT_TRUE(GetFileDateTime(path_, date, time));
    EXPECT_EQ(date, c.readDate);
    EXPECT_EQ(time, c.readTime);
    // The access time is set with the last-write time.
    EXPECT_EQ(QFileInfo(path_).fileTime(QFileDevice::FileAccessTime), Modified());
}

INSTANTIATE_TEST_SUITE_P(Table, SetThenGet,
                         ::testing::Values(RoundTripCase{20240315, 93005, 20240315, 93005},
                                           RoundTripCase{20240315, 0, 20240315, 0},
                                           RoundTripCase{19800101, 1, 19800101, 1},
                                           RoundTripCase{21071231, 235959, 21071231, 235959},
                                           RoundTripCase{20231231, 240000, 20240101, 0},
                                           RoundTripCase{20240230, 120000, 20240229, 120000}));

// Comparing toSecsSinceEpoch ignores the fraction that a date and time in whole seconds cannot
// hold.
TEST_F(StampFile, GetThenSetKeepsTheLastWriteTimeToTheSecond)
{
    // A fresh file's time has a fraction of a second; the stamp drops it.
    const QDateTime original = Modified();
    int32_t date = 0, time = 0;
    ASSERT_TRUE(GetFileDateTime(path_, date, time));
    ASSERT_TRUE(SetFileDateTime(date, time, path_));
    EXPECT_EQ(Modified().toSecsSinceEpoch(), original.toSecsSinceEpoch());
}

// The file time is set directly in UTC, and GetFileDateTime must report local wall-clock time:
// 08:05:09 on 4 July 2031 packs to 20310704 and 80509.
TEST_F(StampFile, ReadsLocalTime)
{
    const QDateTime local(QDate(2031, 7, 4), QTime(8, 5, 9), Qt::LocalTime);
    QFile file(path_);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(local.toUTC(), QFileDevice::FileModificationTime));
    file.close();
    int32_t date = 0, time = 0;
    ASSERT_TRUE(GetFileDateTime(path_, date, time));
    EXPECT_EQ(date, 20310704);
    EXPECT_EQ(time, 80509);
}

TEST_F(StampFile, MissingFileFailsAndChangesNothing)
{
    const QString missing = dir_.filePath(QStringLiteral("absent.exe"));
    // Non-zero seeds show that a failed call leaves both outputs as they were.
    int32_t date = 11, time = 22;
    EXPECT_FALSE(GetFileDateTime(missing, date, time));
    EXPECT_EQ(date, 11);
    EXPECT_EQ(time, 22);
    // An empty path fails the same way as a missing file.
    EXPECT_FALSE(GetFileDateTime(QString(), date, time));
    EXPECT_FALSE(SetFileDateTime(20240315, 0, missing));
    EXPECT_FALSE(QFileInfo::exists(missing)) << "setting a stamp must not create the file";
}

struct VersionCase {
    const char* what;
    int32_t exeDate, exeTime, releaseDate, releaseTime;
    bool newer;
};

class ReleaseNewer : public ::testing::TestWithParam<VersionCase> {};

// Newer only when the release date is larger, or the dates are equal and the release time is
// larger; the time never outweighs the date, so release date 0 with time 235959 is not newer than
// 20240315 0.
TEST_P(ReleaseNewer, ComparesDateFirstThenTime)
{
    const VersionCase& c = GetParam();
    EXPECT_EQ(IsReleaseNewer(c.exeDate, c.exeTime, c.releaseDate, c.releaseTime), c.newer)
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReleaseNewer,
    ::testing::Values(
        VersionCase{"same stamp", 20240315, 120000, 20240315, 120000, false},
        VersionCase{"later release date", 20240315, 120000, 20240316, 0, true},
        VersionCase{"later release date, earlier time", 20240315, 235959, 20240316, 1, true},
        VersionCase{"exe date later, its time earlier: the date decides", 20240316, 1, 20240315,
                    235959, false},
        VersionCase{"same date, later release time", 20240315, 120000, 20240315, 120001, true},
        VersionCase{"same date, earlier release time", 20240315, 120001, 20240315, 120000, false},
        VersionCase{"times compare as numbers: 9:30 < 10:00", 20240315, 93005, 20240315, 100000,
                    true},
        VersionCase{"VER1 missing (0) with VER2 present", 20240315, 0, 0, 235959, false},
        VersionCase{"negative release never newer", 20240315, 0, -20250101, 0, false}));

}  // namespace
}  // namespace kemsa
