// Release stamps: a build is identified by the last-write time of its
// executable in local time, read as two integers, the date yyyymmdd and the
// time hhmmss. None of these routines throws; failures are their results.
#pragma once

#include <QString>

#include <cstdint>

namespace kemsa {

// The last-write time of `path` in local time. A time before 10 o'clock has
// five digits or fewer (93005 is 09:30:05). False when the file is missing or
// its time cannot be read; `date` and `time` are then left alone.
bool GetFileDateTime(const QString& path, int32_t& date, int32_t& time);

// A date and time split and normalised the way SetFileDateTime applies them.
struct StampParts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const StampParts&) const = default;
};

// Splits `date` (yyyymmdd) and `time` (hhmmss) and repairs out-of-range
// fields, carrying upwards one step at a time (second, minute, hour, day,
// month, year) and finally clamping the day to the month's length. Negative
// numbers are taken as their unsigned 32-bit value; more digits than the
// field holds keep only the last ones.
StampParts NormaliseStamp(int32_t date, int32_t time);

// True when `parts` can be stored as a file date (years 1980 to 2107), the
// range the original platform's file dates hold.
bool IsFileDateRepresentable(const StampParts& parts);

// Gives `path` the local date and time as its last-access and last-write
// time (a creation time is not settable on every platform and is left
// alone). False when the file is missing or not writable, when the stamp is
// outside 1980..2107 (the file is then unchanged) or when setting fails.
bool SetFileDateTime(int32_t date, int32_t time, const QString& path);

// True when the release (`releaseDate`, `releaseTime`, from the update
// information) is newer than the running executable's stamp: the date
// decides first, the time only between equal dates. Signed comparisons, so a
// missing or malformed release value (0) is never newer.
constexpr bool IsReleaseNewer(int32_t exeDate, int32_t exeTime, int32_t releaseDate,
                              int32_t releaseTime)
{
    return exeDate < releaseDate || (exeDate == releaseDate && exeTime < releaseTime);
}

}  // namespace kemsa
