#pragma once
// The three tables of a data directory, each described once: its file, its
// fields, which field numbers the rows. The tables' definitions in a file and
// on a server, the fields the program declares and what an import requires
// are all derived from here.

#include "store/table/table.h"

#include <string>
#include <vector>

namespace store {

struct TableSchema {
    std::string fileName;         // "Result.db"
    std::string stem;             // "Result": the table's name in its file and on a server
    std::string role;             // "таблица результатов", for messages
    std::vector<FieldDef> fields; // in the program's order
    std::string numberingField;   // the field that numbers new rows by itself, or empty
    // The program opens the table with these fields declared (kinds, sizes,
    // ranges checked); otherwise it takes the fields the table holds.
    bool declared = false;
    // The fields a search by the beginning of their text finds through an
    // index, kept beside the table in a file and on a server.
    std::vector<std::string> searchedFields = {};
};

const TableSchema& subjectsTable();
const TableSchema& questionnaireTable();
const TableSchema& resultsTable();
// Subjects, questionnaire, results: the order of a data directory.
const std::vector<const TableSchema*>& dataTables();
// The answers kept item by item as they are given, and the examinations they
// belong to: the two tables of "Answers.db", a file beside the three that
// holds nothing the three need (see answer_store.h).
const TableSchema& answersTable();        // Exam, Pos, NumVopros, Otvet, Ms
const TableSchema& examinationsTable();   // Exam, F, I, O, Dat, Version, Items, State, NN, Resumed
// The table kept in `fileName`; StoreError for a file no table is kept in.
const TableSchema& tableOfFile(const std::string& fileName);

// The table named `stem` among the three; none for another.
const TableSchema* tableOfStem(const std::string& stem);

// The name of the search index of a field of the table.
std::string searchIndexName(const TableSchema& table, const std::string& field);
// The same for a field of the table named `stem` as the table holds it:
// empty where none is kept (another table, a field not searched so or no
// longer holding text).
std::string searchIndexOf(const std::string& stem, const FieldDef& field);

// The column list of CREATE TABLE in a table file: the numbering field first
// as SQLite's own row number, then the other fields.
std::string fileColumnsSql(const TableSchema& table);
// The same on a PostgreSQL server, after the columns `leading` (the row order).
std::string serverTableSql(const TableSchema& table, const std::string& leading);

}  // namespace store
