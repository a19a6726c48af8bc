// What the commands of fpi-data share: help, parameter counts, damaged values.
#include "tools/commands.h"

#include <cstdio>

namespace tools {

void warnDamagedValue(const std::string& number, const std::string& field, const std::string& problem)
{
    std::fprintf(stderr, "Результат NN %s, поле «%s»: %s; записано как хранится.\n", number.c_str(), field.c_str(),
                 problem.c_str());
}

bool wantsHelp(const Args& args)
{
    for (const std::string& a : args)
        if (a == "--help" || a == "-h")
            return true;
    return false;
}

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
