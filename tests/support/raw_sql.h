#pragma once
// SQL run on a table file through a connection of its own, as another tool
// would: how a test puts into a file what the program itself never writes.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

inline void runSql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "") << sql;
    sqlite3_free(error);
    sqlite3_close(db);
}
