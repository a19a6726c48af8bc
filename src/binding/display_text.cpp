/*
 * Turns store values into the texts the grids show, and decides which century a two-digit year
 * means. displayText picks the form by the value's alternative through a visitor. Dates go through
 * dateText, which widens the locale's year to four digits only when withTypedCentury would read
 * its two digits back as another date.
 */
#include "binding/display_text.h"

#include <QLocale>

namespace binding {
namespace {

// The locale's short date, with the year in four digits when its two-digit
// year would hide the century.
QString dateText(const QDate& date)
{
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::ShortFormat);
    // Example: for 1923-05-01, withTypedCentury of "23" gives 2023-05-01 when that has passed,
    // which differs, so yyyy is shown; for 1999-05-01, "99" gives back 1999, so the short yy
    // stays.
    if (date.isValid() && !format.contains(QLatin1String("yyyy")) && withTypedCentury(date) != date)
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return locale.toString(date, format);
}

}  // namespace

QDate withTypedCentury(const QDate& typed)
{
    // The double modulo keeps the two digits in 0 to 99 for a negative year as well: -5 % 100 is
    // -5, plus 100 is 95.
    const int year = (typed.year() % 100 + 100) % 100;
    const QDate thisCentury(2000 + year, typed.month(), typed.day());
    // An invalid date in this century, such as 29 February in a non-leap year, also falls back to
    // the last century.
    return thisCentury.isValid() && thisCentury <= QDate::currentDate() ? thisCentury
                                                                       : QDate(1900 + year, typed.month(), typed.day());
}

QString displayText(const store::Value& value)
{
    struct Visitor {
        QString operator()(std::monostate) const { return QString(); }
        QString operator()(std::int64_t number) const { return QString::number(number); }
        QString operator()(double real) const
        {
            QLocale locale;
            locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
            return locale.toString(real, 'g', QLocale::FloatingPointShortest);
        }
        QString operator()(const std::string& text) const { return QString::fromStdString(text); }
        QString operator()(const store::Date& date) const
        {
            return dateText(QDate(date.year, date.month, date.day));
        }
    };
    return std::visit(Visitor{}, value);
}

}  // namespace binding
