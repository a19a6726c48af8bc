// What the commands of fpi-data share: help, parameter counts, damaged values.
#include "tools/commands.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace tools {

// One line on standard error per damaged value. The result number is taken as text, so callers
// pass it in the form they hold.
void warnDamagedValue(const std::string& number, const std::string& field, const std::string& problem)
{
    std::fprintf(stderr, "Результат NN %s, поле «%s»: %s; записано как хранится.\n", number.c_str(), field.c_str(),
                 problem.c_str());
}

// Accepts only ASCII digits, so empty, signed or spaced text is rejected. Leading zeros are
// stripped but one digit is kept: for "000", npos is capped at size-1, giving "0". More than 10
// digits is refused before std::stoll can overflow, and "2147483648" is refused as above
// INT32_MAX. `number` is written only on success.
std::string rowNumberProblem(const std::string& text, std::int64_t& number)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return "Номер результата должен быть целым неотрицательным числом: " + text;
    const std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
    if (digits.size() > 10 || std::stoll(digits) > std::numeric_limits<std::int32_t>::max())
        return "Номер результата слишком велик: " + text + " (наибольший возможный номер 2147483647)";
    number = std::stoll(digits);
    return {};
}

bool wantsHelp(const Args& args)
{
    for (const std::string& a : args)
        if (a == "--help" || a == "-h")
            return true;
    return false;
}

// The help check comes before the count check, so --help answers even with a wrong number of
// parameters.
std::optional<int> helpOrUsage(const Args& args, std::size_t fewest, std::size_t most, const char* help)
{
    if (wantsHelp(args)) {
        std::fputs(help, stdout);
        return 0;
    }
    if (args.size() < fewest || args.size() > most) {
        std::fprintf(stderr, "Неверные параметры.\n\n%s", help);
        return 1;
    }
    return std::nullopt;
}

}  // namespace tools
