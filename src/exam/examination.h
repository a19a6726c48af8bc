#pragma once
// The examination run, without a window: the questionnaire read whole when an
// examination starts, answered item by item on the process-wide score sheet,
// and the completed result stored once for the subject and the test date.
// The windows only show what it did.
//
// Nothing of the tables is needed between the start and the last answer: an
// outage or a lock during the examination costs nothing. A completed result
// that the results table cannot take at once goes into the outbox on this
// computer and is delivered, exactly once and in order, when it can be.
//
// The tables and the outbox belong to the caller and outlive the run.

#include "engine/test_scores.h"
#include "store/answer_store.h"
#include "store/outbox.h"
#include "store/table/table.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace exam {

// The subject's name as the operator typed it: stored untrimmed, each part cut
// to the results table's 15 characters.
struct Subject {
    std::string surname;
    std::string firstName;
    std::string patronymic;
};

enum class Answered {
    NextItem,        // the next item is current
    Completed,       // that was the last item: the scale scores are in the sheet
    ItemsReplaced,   // another program replaced the items: the run ended, cleared
};

// What became of a completed result.
struct StoreOutcome {
    enum Kind {
        Nothing,   // no completed examination awaited storing
        Stored,    // in the results table
        Kept,      // in the outbox, to be stored when the table takes rows again
        Lost,      // neither: the operator must write the scores down
    };
    Kind kind = Nothing;
    // Why the table did not take it (Kept, Lost).
    store::StoreError::Cause cause = store::StoreError::Cause::Other;
};

class Examination {
public:
    // `questionnaire` holds the items (NumVopros, Vopros) in the order they are
    // asked; `results` gets one row per completed examination; `outbox` keeps
    // what `results` could not take, and the last questionnaire read.
    Examination(store::Table& questionnaire, store::Table& results, store::Outbox& outbox);
    Examination(const Examination&) = delete;
    Examination& operator=(const Examination&) = delete;

    // Where the technical detail of a failure goes (the program's log). By
    // default it is dropped.
    void setLog(std::function<void(const std::string&)> log);

    // Where each answer is kept as it is given (see keepsAnswers); by default
    // nowhere. Not owned; it outlives the run.
    void keepAnswersIn(store::AnswerStore& answers);

    // A new examination on cleared scores from the first item. The items are
    // read whole from the questionnaire table and kept in the outbox; when the
    // table cannot be read, the ones kept last are asked. Raises StoreError
    // (nothing started) when there are none, or an item has no whole number.
    // With the subject and the date, the examination is recorded in the
    // answer store under a new token, so that its answers are kept and it can
    // be continued after an interruption.
    void start();
    void start(const Subject& subject, const store::Date& date);

    // Why an interrupted examination cannot be continued, or Continued; or
    // AlreadyStored: it was cut short just after its result was stored.
    enum class Resume { Continued, QuestionnaireChanged, NoItems, AlreadyStored };
    // Continues an interrupted examination of the answer store: the items are
    // read as start() reads them and must be the ones it began with; its
    // answers are scored once each, and the next unanswered item is current
    // (or, when all were answered, the result awaits storing, unless the
    // results table holds it already: it is then linked to that row). Raises
    // StoreError only when the answers cannot be read.
    Resume resume(const store::ExamRecord& exam);
    // Marks an interrupted examination abandoned: kept, never scored. Raises StoreError.
    void abandon(const store::ExamRecord& exam);
    // Where the answers are kept; none when they are not.
    const store::AnswerStore* answerStore() const { return answers_; }
    // The examinations cut short, the latest first; none when they cannot be read.
    std::vector<store::ExamRecord> interrupted() const;

    // The current item has just appeared: its answer is timed from now.
    void itemShown();

    // The item on screen, and its place (0 for the first) among `itemCount()`.
    const store::QuestionnaireItem& currentItem() const;
    std::size_t itemCount() const { return items_.size(); }
    std::size_t position() const { return position_; }

    // Sets the answer flag, scores the current item against the key (a number
    // outside the key scores nothing) and moves on, as one step that cannot
    // fail. After the last item the raw scores are converted and the result
    // awaits storing. Items replaced by another program since the start score
    // nothing: the scores are cleared and the run ends without a result.
    // Raises StoreError only when no examination has been started.
    Answered answer(bool yes);

    // True from the last answer until the result has been stored or kept.
    bool resultAwaitsStoring() const { return awaitsStoring_; }

    // The examination's score sheet: the raw scores so far, and once it is
    // completed the twelve scale scores; cleared at the start.
    const engine::ScoreSheet& scores() const { return TestScores; }

    // Stores the completed result once, as a new current row of the results
    // table (the name, the twelve scale scores, the date), after the results
    // kept earlier; what the table cannot take is kept in the outbox. Raises
    // nothing.
    StoreOutcome storeResult(const Subject& subject, const store::Date& date);

    // Delivers the results waiting in the outbox, in order, while the results
    // table takes them; returns how many were stored. Raises nothing.
    int deliverWaiting();
    // How many results wait in the outbox (0 when it cannot be read).
    std::int64_t waitingCount() const;

private:
    std::vector<store::QuestionnaireItem> readItems();
    void takeItems(std::vector<store::QuestionnaireItem> items);
    void keepAnswer(bool yes);
    void recordAnswers(const std::function<void(store::AnswerStore&)>& change);
    void linkResult(const std::string& token, std::optional<std::int64_t> result);
    std::optional<std::int64_t> storedNumber() const;
    std::optional<std::int64_t> storedAlready(const store::ExamRecord& exam) const;
    bool itemsReplaced();
    StoreOutcome storeNow(const store::KeptResult& result);
    StoreOutcome keep(const store::KeptResult& result, store::StoreError::Cause cause);
    bool stillWaiting(const std::string& token) const;
    int deliver(store::StoreError::Cause& cause);
    void log(const std::string& text) const;

    store::Table& questionnaire_;
    store::Table& results_;
    store::Outbox& outbox_;
    std::function<void(const std::string&)> log_;
    store::AnswerStore* answers_ = nullptr;
    // The examination's token in the answer store; empty when its answers are not kept.
    std::string token_;
    std::chrono::steady_clock::time_point shownAt_{};

    std::vector<store::QuestionnaireItem> items_;
    std::size_t position_ = 0;
    // The questionnaire table's data version when the items were read; none
    // when they came from the outbox.
    std::optional<std::int64_t> itemsVersion_;
    bool awaitsStoring_ = false;
    // The score sheet of this examination, and the answer being scored (true
    // for "Да"); zeros and false before the first.
    engine::ScoreSheet TestScores{};
    bool AnswerYes = false;
};

}  // namespace exam
