#pragma once
// The one text every window, grid and report shows for a value of the store.

#include "store/table/value.h"

#include <QDate>
#include <QString>

namespace binding {

// Null as an empty text; integers as plain digits; reals in the locale's
// decimal form with as many digits as tell the value apart, no digit
// grouping; texts as stored; dates in the locale's short date format (an
// impossible date as an empty text), with four digits of year where the
// format's two would be read back as another year.
QString displayText(const store::Value& value);

// The date a two-digit year stands for: the same day and month in this
// century's year, unless that is still to come (an examination is never in
// the future), then in the last century's. `typed` carries the two digits in
// its year modulo 100.
QDate withTypedCentury(const QDate& typed);

}  // namespace binding
