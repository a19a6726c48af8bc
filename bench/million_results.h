#pragma once
// What the benchmarks over a million results share: the results table file
// made as fast as SQLite allows, and the process's resident memory.

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

constexpr int kMillion = 1000000;

inline const char* const kSurnames[] = {"Петров", "Иванов", "Сидоров", "Кузнецова", "Смирнов", "Попова",
                                        "Васильев", "Морозов", "Новикова", "Фёдоров"};

// Resident memory of the process in megabytes.
inline double residentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

// The highest resident memory of the process since resetPeak, in megabytes.
inline double peakMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

// Starts measuring the peak afresh from the memory resident now.
inline void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Writes a results table file of `rows` rows in one transaction: ten
// surnames in turn (or the surname `surnameOf` gives each row), dates over
// fifteen years, every score 1 to 9.
inline void createResults(const std::string& file, int rows, std::string (*surnameOf)(int row) = nullptr)
{
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    std::string create = "CREATE TABLE Result(NN INTEGER PRIMARY KEY AUTOINCREMENT, F VARCHAR(15), "
                         "I VARCHAR(15), O VARCHAR(15), Dat DATE";
    for (int scale = 1; scale <= 12; ++scale)
        create += ", Tip" + std::to_string(scale) + " SMALLINT";
    sqlite3_exec(db, (create + ");").c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN;", nullptr, nullptr, nullptr);
    std::string insert = "INSERT INTO Result(F, I, O, Dat";
    for (int scale = 1; scale <= 12; ++scale)
        insert += ", Tip" + std::to_string(scale);
    insert += ") VALUES(?, 'Иван', 'Иванович', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, insert.c_str(), -1, &statement, nullptr);
    for (int row = 0; row < rows; ++row) {
        if (surnameOf)
            sqlite3_bind_text(statement, 1, surnameOf(row).c_str(), -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_text(statement, 1, kSurnames[row % 10], -1, SQLITE_STATIC);
        char date[16];
        std::snprintf(date, sizeof date, "20%02d-%02d-%02d", 10 + row % 15, 1 + row % 12, 1 + row % 28);
        sqlite3_bind_text(statement, 2, date, -1, SQLITE_TRANSIENT);
        for (int scale = 1; scale <= 12; ++scale)
            sqlite3_bind_int(statement, 2 + scale, 1 + (row + scale) % 9);
        sqlite3_step(statement);
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

}  // namespace bench
