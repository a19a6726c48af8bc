// fpi-data outbox: the results waiting in a data directory's outbox, and
// storing them in its results table.
#include "tools/commands.h"

#include "store/answer_store.h"
#include "store/outbox.h"
#include "store/result_table.h"
#include "store/server/server.h"
#include "store/table/table.h"

#include <cstdio>
#include <filesystem>

namespace tools {
namespace {

// Implements `outbox`. Without --send, it lists the results a store::Outbox holds as tab-separated
// lines, followed by their count. With --send, it opens the directory's results table and hands
// it, the outbox and a callback to store::storeWaitingResults, which stores the results in turn.
// The callback links each stored result to its kept answers through store::AnswerStore, and a
// failed link only produces a warning. A StoreError anywhere ends the run with status 2, after
// reporting how many results were stored before it.
const char kOutboxHelp[] =
    "Использование: fpi-data outbox КАТАЛОГ [--send]\n"
    "\n"
    "Результаты обследований, которые программа fpi не смогла сразу записать\n"
    "в таблицу результатов (сервер недоступен, таблица занята или не найдена),\n"
    "хранятся в файле КАТАЛОГ/Outbox.db, пока не будут записаны.\n"
    "\n"
    "Без --send печатает строку заголовков и по строке на каждый результат\n"
    "в порядке сохранения (поля разделены табуляцией): время сохранения,\n"
    "метка строки, фамилия, имя, отчество, дата обследования, оценки\n"
    "по двенадцати шкалам; последняя строка - их число.\n"
    "\n"
    "С --send записывает их по порядку в таблицу результатов каталога\n"
    "(КАТАЛОГ/Result.db или таблицу на сервере, если в каталоге есть\n"
    "pg_service.conf) и убирает из Outbox.db каждый записанный. Результат,\n"
    "который уже был записан, но ответ об этом потерялся, на сервере второй\n"
    "раз не записывается. Программа fpi может быть открыта.\n"
    "\n"
    "Код завершения: 0 - список напечатан или все результаты записаны,\n"
    "1 - неверные параметры, 2 - файл или таблицу не удалось прочитать или\n"
    "записать (незаписанные результаты остаются в Outbox.db).\n";

// "15.03.2024 10:22:05" for "2024-03-15 10:22:05".
std::string shownTime(const std::string& iso)
{
    // Text shorter than a date is returned as it is, so substr never starts past the end. Anything
    // after position 10, such as the time, is kept unchanged.
    if (iso.size() < 10)
        return iso;
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4) + iso.substr(10);
}

std::string shownDate(const store::Date& date)
{
    char text[16];
    // Zero-padded day, month and year; for example, 5 March 2024 gives 05.03.2024.
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", date.day, date.month, date.year);
    return text;
}

void printWaiting(const std::vector<store::KeptResult>& waiting)
{
    std::printf("Сохранён\tМетка\tФамилия\tИмя\tОтчество\tДата");
    // One header column per scale, Tip1 to Tip12, after the six fixed columns.
    for (int scale = 1; scale <= 12; ++scale)
        std::printf("\tTip%d", scale);
    std::printf("\n");
    for (const store::KeptResult& r : waiting) {
        std::printf("%s\t%s\t%s\t%s\t%s\t%s", shownTime(r.keptAt).c_str(), r.token.c_str(), r.surname.c_str(),
                    r.firstName.c_str(), r.patronymic.c_str(), shownDate(r.date).c_str());
        for (const std::int32_t score : r.scores)
            std::printf("\t%d", static_cast<int>(score));
        std::printf("\n");
    }
    std::printf("Ожидают записи: %zu\n", waiting.size());
}

// Where the results table is, for the report.
std::string resultsWhere(const std::string& directory)
{
    // For a directory set up for a server, the report names the server; otherwise it gives the
    // path of the local Result.db.
    if (store::keptOnServer(directory))
        return store::serverDescription(directory);
    return "таблица «" + (std::filesystem::path(directory) / "Result.db").string() + "»";
}

// A result stored from the outbox is linked to its kept answers, as the
// program links it; a link that cannot be written is only warned of: the
// result itself is stored.
void linkAnswers(store::AnswerStore& answers, const store::KeptResult& result, const store::Table& results)
{
    try {
        // Only a result whose token has kept answers is linked. complete receives the NN that the
        // results table holds in its current row when the callback runs.
        if (answers.examination(result.token))
            answers.complete(result.token, results.fieldInt("NN"));
    } catch (const store::StoreError& e) {
        std::fprintf(stderr, "Ответы результата не связаны с ним: %s\n", e.what());
    }
}

// Stores the waiting results in order, counting them in `stored`, which also
// tells how many went before a failure.
void storeWaiting(store::Outbox& outbox, const std::string& directory, int& stored)
{
    // Opened without setReadOnly, since waiting results are written into it.
    store::Table results("Result.db");
    results.setDirectoryPath(directory);
    results.declareFields(store::resultFields());
    results.open();
    store::AnswerStore answers(directory);
    // stored is passed by reference, so a StoreError thrown part-way leaves it at the count
    // already stored, which outboxCommand then reports.
    store::storeWaitingResults(outbox, results, stored,
                               [&](const store::KeptResult& result) { linkAnswers(answers, result, results); });
}

}  // namespace

int outboxCommand(const Args& args)
{
    if (const auto status = helpOrUsage(args, 1, 2, kOutboxHelp))
        return *status;
    // The only accepted second argument is --send.
    if (args.size() == 2 && args[1] != "--send") {
        std::fprintf(stderr, "Неверные параметры.\n\n%s", kOutboxHelp);
        return 1;
    }
    const std::string& directory = args[0];
    store::Outbox outbox(directory);
    // Declared outside the try block so the catch can still report partial progress.
    int stored = 0;
    try {
        const std::vector<store::KeptResult> waiting = outbox.waiting();
        // An empty outbox prints the same message with or without --send, and the results table is
        // then never opened.
        if (waiting.empty())
            std::printf("Результатов, ожидающих записи, нет.\n");
        else if (args.size() == 1)
            printWaiting(waiting);
        else {
            storeWaiting(outbox, directory, stored);
            std::printf("Записано результатов: %d (%s).\n", stored, resultsWhere(directory).c_str());
        }
    } catch (const store::StoreError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        if (stored > 0)
            std::fprintf(stderr, "Записано результатов: %d; остальные ожидают записи.\n", stored);
        return 2;
    }
    // A failed flush of standard output turns success into 2.
    return std::fflush(stdout) == 0 ? 0 : 2;
}

}  // namespace tools
