// fpi-data rescore: the stored scale scores checked against the answers kept
// with each result. A difference is reported, never written over.
#include "tools/commands.h"

#include "engine/conversion.h"
#include "engine/scoring_key.h"
#include "store/answer_store.h"
#include "store/result_table.h"
#include "store/table/table.h"

#include <array>
#include <cstdio>
#include <unordered_map>

namespace tools {
namespace {

// Implements `rescore`. It reads every stored result's twelve scores, keyed by NN. It then walks
// the kept answers of each result, recomputes the scores with the engine's scoring key and
// conversion, and prints every result whose stored scores differ or are incomplete. Nothing is
// written back. The exit code is 1 when any difference was found, and 2 when the table or the
// answers cannot be read or output fails.
const char kHelp[] =
    "Использование: fpi-data rescore КАТАЛОГ\n"
    "\n"
    "Заново подсчитывает оценки каждого результата каталога данных КАТАЛОГ, для\n"
    "которого сохранены ответы (файл Answers.db), и сравнивает их с оценками\n"
    "Tip1..Tip12, записанными в таблице результатов. Выводит каждую строку, где\n"
    "они расходятся; сами оценки не исправляет. Результаты, сохранённые без\n"
    "ответов, только подсчитываются.\n"
    "\n"
    "Код завершения: 0 - все оценки совпадают с ответами, 1 - есть расхождения\n"
    "либо неверные параметры, 2 - таблицу или файл ответов не удаётся прочитать.\n";

using Scores = std::array<std::int64_t, 12>;

// Scores of one stored row. A score that is not an integer is kept as 0, with complete cleared.
struct StoredResult {
    Scores scores{};
    bool complete = true;   // every score is a whole number
};

std::unordered_map<std::int64_t, StoredResult> storedScores(const std::string& directory)
{
    // Opened read-only, since rescore never writes the table.
    store::Table results("Result.db");
    results.setDirectoryPath(directory);
    results.setReadOnly(true);
    results.declareFields(store::resultFields());
    results.open();
    // Scores are read from twelve consecutive columns, starting at Tip1.
    const auto first = static_cast<size_t>(results.fieldIndex("Tip1"));
    const auto number = static_cast<size_t>(results.fieldIndex("NN"));
    std::unordered_map<std::int64_t, StoredResult> stored;
    results.forEachRow([&](std::vector<store::Value>&& row) {
        // Rows whose NN is not an integer are skipped entirely.
        const auto* nn = std::get_if<std::int64_t>(&row[number]);
        if (!nn)
            return;
        // A repeated NN overwrites the scores with the later row. complete stays false once any
        // copy had a missing score, because it is only ever and-ed.
        StoredResult& r = stored[*nn];
        for (size_t scale = 0; scale < 12; ++scale) {
            const auto* score = std::get_if<std::int64_t>(&row[first + scale]);
            r.complete = r.complete && score;
            r.scores[scale] = score ? *score : 0;
        }
    });
    return stored;
}

Scores scoresOf(const std::vector<store::KeptAnswer>& answers)
{
    // Each answer is fed to the scoring key, the raw sheet is converted, and the stanines of
    // scales 1 to 12 are read into positions 0 to 11.
    engine::ScoreSheet sheet{};
    for (const store::KeptAnswer& a : answers)
        engine::scoreItem(sheet, a.number, a.yes);
    engine::convertScores(sheet);
    Scores scores{};
    for (int scale = 1; scale <= 12; ++scale)
        scores[static_cast<size_t>(scale - 1)] = sheet.stanine(scale);
    return scores;
}

std::string listed(const Scores& scores, bool complete = true)
{
    // Comma-joined scores. In an incomplete row, a 0 stands for a missing score and prints as a
    // dash, so 5,0,7 becomes 5,-,7.
    std::string text;
    for (size_t i = 0; i < scores.size(); ++i)
        text += (i ? "," : "") + (complete || scores[i] ? std::to_string(scores[i]) : std::string("-"));
    return text;
}

}  // namespace

int rescoreCommand(const Args& args)
{
    if (const auto status = helpOrUsage(args, 1, 1, kHelp))
        return *status;
    long checked = 0;
    long differing = 0;
    try {
        const std::unordered_map<std::int64_t, StoredResult> stored = storedScores(args[0]);
        store::AnswerStore(args[0]).forEachResult([&](store::ResultAnswers&& r) {
            // Matched by NN against the map built before the walk began.
            const auto row = stored.find(*r.exam.result);
            if (row == stored.end())
                return;   // the result was deleted since
            ++checked;
            const Scores given = scoresOf(r.answers);
            // An incomplete stored row always counts as differing, even when the scores it does
            // have agree.
            if (row->second.complete && row->second.scores == given)
                return;
            ++differing;
            std::printf("NN %lld (%s %s %s, %s): в таблице %s, по ответам %s\n",
                        static_cast<long long>(*r.exam.result), r.exam.surname.c_str(), r.exam.firstName.c_str(),
                        r.exam.patronymic.c_str(), r.exam.date.iso().c_str(),
                        listed(row->second.scores, row->second.complete).c_str(), listed(given).c_str());
        });
        // The total counts every stored row, so the gap between the two numbers is the results
        // kept without answers, or whose answers were not read.
        std::printf("Пересчитано результатов с ответами: %ld из %zu; оценки расходятся: %ld.\n", checked,
                    stored.size(), differing);
    } catch (const store::StoreError& e) {
        // Standard output is flushed first so the lines already printed come before the error.
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    if (std::fflush(stdout) != 0)
        return 2;
    // Any difference gives 1, even though every row was checked.
    return differing ? 1 : 0;
}

}  // namespace tools
