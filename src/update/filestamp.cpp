#include "update/filestamp.h"

#include "core/logging.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

namespace kemsa {
namespace {

// Whole-text integer, optional minus sign; false for anything else.
bool ParseInt(std::string_view text, int32_t& value)
{
    if (text.empty())
        return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

// The last `width` characters of the unsigned 32-bit form of `value`, padded
// with leading zeros to at least `width`.
std::string LastDigits(int32_t value, int width)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*u", width, static_cast<unsigned>(value));
    std::string text(buffer);
    return text.substr(text.size() - static_cast<size_t>(width));
}

int TwoOrFour(const std::string& text, size_t pos, size_t len)
{
    // Only decimal digits reach here, so the conversion cannot fail.
    int value = 0;
    std::from_chars(text.data() + pos, text.data() + pos + len, value);
    return value;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

bool GetFileDateTime(const QString& path, int32_t& date, int32_t& time)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return false;
    const QDateTime stamp = info.fileTime(QFileDevice::FileModificationTime).toLocalTime();
    if (!stamp.isValid())
        return false;
    const QDate d = stamp.date();
    const QTime t = stamp.time();
    // Through the text form, so a year beyond four digits reads the way the
    // original program read it rather than as a made-up number.
    char text[64];
    std::snprintf(text, sizeof text, "%4.4d%2.2d%2.2d-%2.2d%2.2d%2.2d", d.year(), d.month(),
                  d.day(), t.hour(), t.minute(), t.second());
    const std::string_view view(text);
    if (view.size() < 15)
        return false;
    int32_t readDate = 0, readTime = 0;
    if (!ParseInt(view.substr(0, 8), readDate) || !ParseInt(view.substr(9, 6), readTime))
        return false;
    date = readDate;
    time = readTime;
    return true;
}

StampParts NormaliseStamp(int32_t date, int32_t time)
{
    const std::string timeText = LastDigits(time, 6);
    const std::string dateText = LastDigits(date, 8);
    StampParts p;
    p.hour = TwoOrFour(timeText, 0, 2);
    p.minute = TwoOrFour(timeText, 2, 2);
    p.second = TwoOrFour(timeText, 4, 2);
    p.year = TwoOrFour(dateText, 0, 4);
    p.month = TwoOrFour(dateText, 4, 2);
    p.day = TwoOrFour(dateText, 6, 2);

    // One carry per step, in this order: a second of 99 moves the minute by
    // one, never by more, and the day is clamped only at the end, so 30 April
    // plus a carried day stays 30 April.
    if (p.second < 0) {
        p.second = 0;
    } else if (p.second > 59) {
        p.second = 0;
        ++p.minute;
    }
    if (p.minute < 0) {
        p.minute = 0;
    } else if (p.minute > 59) {
        p.minute = 0;
        ++p.hour;
    }
    int carriedDay = 0;
    if (p.hour < 0) {
        p.hour = 0;
    } else if (p.hour > 23) {
        p.hour = 0;
        carriedDay = 1;
    }
    p.day += carriedDay;
    if (p.day <= 0) {
        p.day = 1;
    } else if (p.day > 31) {
        p.day = 1;
        ++p.month;
    }
    if (p.month <= 0) {
        p.month = 1;
    } else if (p.month > 12) {
        p.month = 1;
        ++p.year;
    }
    if (p.year <= 0)
        p.year = 1;
    p.day = std::min(p.day, DaysInMonth(p.year, p.month));
    return p;
}

bool IsFileDateRepresentable(const StampParts& parts)
{
    return parts.year >= 1980 && parts.year <= 2107;
}

bool SetFileDateTime(int32_t date, int32_t time, const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    const StampParts p = NormaliseStamp(date, time);
    if (!IsFileDateRepresentable(p))
        return false;
    // A local time that the clock skips (the hour lost to daylight saving)
    // comes back moved past the gap; that stamp still reads as current.
    const QDateTime local(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second),
                          Qt::LocalTime);
    if (!local.isValid())
        return false;
    const QDateTime utc = local.toUTC();

    // ReadWrite, not WriteOnly: opening must never truncate the build.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        qCWarning(lcUpdate, "the times of %s were not set: %s", qPrintable(LogPath(path)),
                  qPrintable(file.errorString()));
        return false;
    }
    const bool accessSet = file.setFileTime(utc, QFileDevice::FileAccessTime);
    const bool writeSet = file.setFileTime(utc, QFileDevice::FileModificationTime);
    if (!accessSet || !writeSet)
        qCWarning(lcUpdate, "the times of %s were not set: %s", qPrintable(LogPath(path)),
                  qPrintable(file.errorString()));
    file.close();
    return accessSet && writeSet;
}

}  // namespace kemsa
