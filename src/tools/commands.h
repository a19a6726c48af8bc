#pragma once
// The commands of fpi-data. Each takes the arguments after its own name and
// returns the exit status: 0 success, 1 bad input, 2 a file that cannot be
// read or written, 3 (kDamagedValues) written, but with stored values that do
// not fit their fields.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tools {

using Args = std::vector<std::string>;

int scoreCommand(const Args& args);          // cmd_score.cpp
int createCommand(const Args& args);         // cmd_data.cpp
int importItemsCommand(const Args& args);    // cmd_data.cpp
int importParadoxCommand(const Args& args);  // cmd_paradox.cpp
int exportCommand(const Args& args);         // cmd_export.cpp
int reportCommand(const Args& args);         // cmd_report.cpp
int profileCommand(const Args& args);        // cmd_profile.cpp
int backupCommand(const Args& args);         // cmd_backup.cpp
int checkCommand(const Args& args);          // cmd_check.cpp
int whereCommand(const Args& args);          // cmd_where.cpp
int serverInitCommand(const Args& args);     // cmd_server.cpp
int copyCommand(const Args& args);           // cmd_server.cpp
int outboxCommand(const Args& args);         // cmd_outbox.cpp
int historyCommand(const Args& args);        // cmd_history.cpp
int restoreCommand(const Args& args);        // cmd_history.cpp
int eraseCommand(const Args& args);          // cmd_erase.cpp
int rescoreCommand(const Args& args);        // cmd_rescore.cpp

// Fails (StoreError) when the data directory keeps its tables on a server:
// for the commands that work on table files only.
void refuseServerDirectory(const std::string& directory);

// The output was written, with stored values that do not fit their fields.
constexpr int kDamagedValues = 3;

// Names on standard error a stored value of result `number` that does not fit
// its field, and says it was written as stored.
void warnDamagedValue(const std::string& number, const std::string& field, const std::string& problem);

// What is wrong with a result number typed on the command line, or an
// empty text with the number in `number`.
std::string rowNumberProblem(const std::string& text, std::int64_t& number);

bool wantsHelp(const Args& args);
// Answers --help (the help on standard output, status 0) or a count of
// parameters outside [fewest, most] (the help on standard error, status 1);
// no status when the command should run.
std::optional<int> helpOrUsage(const Args& args, std::size_t fewest, std::size_t most, const char* help);

}  // namespace tools
