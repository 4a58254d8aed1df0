// "Now" for the whole program, replaceable by tests.
#pragma once

#include <QDateTime>

#include <functional>
#include <string>

namespace kemsa::Clock {

// The current local date and time.
QDateTime Now();
// The current local time written yyyymmddhhmm (hour 00..23).
std::string NowStamp();
// Tests: make Now() return what `source` gives; an empty function restores the system clock.
void SetSource(std::function<QDateTime()> source);

}  // namespace kemsa::Clock
