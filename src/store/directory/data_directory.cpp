/*
 * Connects the subjects, questionnaire and results tables to a data directory at start-up, and
 * opens them again later. tableFileNames derives the file names once from the data table schemas.
 * connectAtStartup reports StoreError and other standard exceptions in its StartupOutcome instead
 * of letting them through. reopenClosedTables and reopenByPath raise to their caller instead.
 */
#include "store/directory/data_directory.h"

#include "store/file/file_system.h"
#include "store/result_table.h"
#include "store/server/server.h"
#include "store/table_schema.h"

namespace store {
namespace {

// How long opening the tables again may wait for the server to answer.
constexpr std::chrono::milliseconds kServerProbe{200};

}  // namespace

const std::vector<std::string>& tableFileNames()
{
    // Built on the first call from dataTables(); the returned reference stays valid afterwards.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> files;
        for (const TableSchema* t : dataTables())
            files.push_back(t->fileName);
        return files;
    }();
    return names;
}

StartupOutcome connectAtStartup(Database& database, Table& subjects, Table& questionnaire, Table& results,
                                const std::string& directory)
{
    // Without the engine nothing else is tried, so every table is left as it was.
    if (!initialiseEngine())
        return {StartupOutcome::MissingEngine, {}, StoreError::Cause::Other, {}};
    try {
        // Open tables keep their database; only closed ones are attached to this one.
        for (Table* table : {&subjects, &questionnaire, &results})
            if (!table->active())
                table->setDatabase(&database);
        if (!results.active())
            results.declareFields(resultFields());
        database.connect(directory);
        subjects.open();
        questionnaire.open();
        results.open();
    } catch (const StoreError& error) {
        return {StartupOutcome::ConnectionFailed, error.what(), error.cause(), {}};
    } catch (const std::exception& error) {
        return {StartupOutcome::ConnectionFailed, error.what(), StoreError::Cause::Other, {}};
    }
    StartupOutcome outcome;
    // A local directory leaves networkFileSystem empty.
    if (!keptOnServer(directory))
        outcome.networkFileSystem = networkFileSystemOf(directory);
    return outcome;
}

void reopenClosedTables(Database& database, Table& subjects, Table& questionnaire, Table& results,
                        const std::string& directory)
{
    if (!database.connected())
        database.connect(directory);
    // Making a connection may wait for a silent server as long as the service
    // allows: the window is not held so long, the server is only asked first.
    if (keptOnServer(directory) && !detail::serverAnswers(directory, kServerProbe))
        throw StoreError("Сервер базы данных не отвечает", StoreError::Cause::Unreachable);
    // Reached only when a server, if there is one, answered within kServerProbe; tables already
    // open are not touched.
    for (Table* table : {&subjects, &questionnaire, &results})
        if (!table->active())
            table->open();
}

void reopenByPath(Table& results, const std::string& directory)
{
    // Fields are declared again after closing and before opening, as start-up does for a closed
    // results table.
    results.close();
    results.setDirectoryPath(directory);
    results.declareFields(resultFields());
    results.open();
}

}  // namespace store
