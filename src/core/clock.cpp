/*
 * Gives the current local time from a replaceable source, falling back to the system clock while
 * that source is empty.
 */
#include "core/clock.h"

namespace kemsa::Clock {
namespace {
std::function<QDateTime()>& Source()
{
    // A function-local static is built on first use, so it exists before any other file's code can
    // call in.
    static std::function<QDateTime()> source;
    return source;
}
}  // namespace

QDateTime Now()
{
    const auto& source = Source();
    return source ? source() : QDateTime::currentDateTime();
}

std::string NowStamp()
{
    return Now().toString(QStringLiteral("yyyyMMddHHmm")).toStdString();
}

void SetSource(std::function<QDateTime()> source)
{
    Source() = std::move(source);
}

}  // namespace kemsa::Clock
