#pragma once
// The outbox: completed results that the results table could not take at
// once (a server out of reach, a lost reply, a lock held by another program,
// a table file missing), kept on this computer until they are stored. It is
// one small SQLite file in the data directory, readable and writable by its
// owner only, and it also keeps the last questionnaire read, so that an
// examination can be given while the tables cannot be opened.
//
// Every change is durable when the call returns (the file is synced). Any
// number of results wait in the order they were kept; each carries the insert
// token of its row, the same for every try, so that a try whose answer was
// lost after the row was stored does not store it twice.

#include "store/table/value.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace store {

// A completed result as it is to be stored: the name parts as typed (already
// cut to the results table's 15 characters), the test date, the twelve scale
// scores, and the token of its row.
struct KeptResult {
    std::string token;
    std::string surname;
    std::string firstName;
    std::string patronymic;
    Date date;
    std::array<std::int32_t, 12> scores{};
    // When the outbox took it, local time "YYYY-MM-DD hh:mm:ss": filled by
    // waiting(), ignored by keep() and by the comparison.
    std::string keptAt = {};
    bool operator==(const KeptResult& o) const
    {
        return token == o.token && surname == o.surname && firstName == o.firstName && patronymic == o.patronymic &&
               date == o.date && scores == o.scores;
    }
};

// One questionnaire item as the examination asks it: the number the key
// scores (none when the row's number is blank or not a whole number) and the text.
struct QuestionnaireItem {
    std::optional<std::int32_t> number;
    std::string text;
    bool operator==(const QuestionnaireItem& o) const { return number == o.number && text == o.text; }
};

class Outbox {
public:
    // The outbox of the data directory `directory` (with or without a final
    // '/'); the file is made on the first keep, so a directory where nothing
    // was ever kept holds none, and reading makes none. A file of that name
    // that is not an outbox (another database, anything but a regular file)
    // is refused with a StoreError and left as it is.
    explicit Outbox(std::string directory);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // "Outbox.db": the file's name in the data directory.
    static const char* fileName();
    const std::string& path() const { return path_; }

    // Keeps a result durably at the end of the queue. A result whose token is
    // already waiting is not kept twice. Raises StoreError (in Russian, naming
    // the file) when it cannot be written; nothing is then kept.
    void keep(const KeptResult& result);

    // The results waiting, in the order they were kept. None when there is no file.
    std::vector<KeptResult> waiting() const;
    std::int64_t count() const;

    // Hands the waiting results to `store` one by one, in order; those that
    // `store` returns from are removed from the outbox, `removeTogether` at a
    // time in one commit (1: each before the next is handed; more only where
    // storing a result again is harmless, as its token is recognised).
    // Stops at the first that `store` raises for and raises that error again,
    // after the ones before it were removed. Returns how many were stored.
    // Two programs delivering from one outbox take turns, so a result is
    // handed once; a result kept meanwhile is delivered too.
    int deliver(const std::function<void(const KeptResult&)>& store, int removeTogether = 1);

    // The last questionnaire read, kept with its version (any text that
    // changes when the items do), replacing the one kept before. Keeping the
    // same version again writes nothing.
    void keepQuestionnaire(const std::string& version, const std::vector<QuestionnaireItem>& items);
    // The questionnaire kept last and its version; none when none was kept.
    std::optional<std::pair<std::string, std::vector<QuestionnaireItem>>> questionnaire() const;

private:
    std::string path_;
};

}  // namespace store
