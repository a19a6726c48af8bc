#pragma once
// The answers of every examination, kept item by item as they are given, and
// the examinations they belong to: "Answers.db" in the data directory, an
// SQLite file of its own beside the three tables (they keep their fields, so
// copies, backups, the import and older readers are untouched). It is on this
// computer whichever engine keeps the tables, so an answer is stored durably
// without waiting for a network, and an examination cut short here is offered
// again here.
//
// A completed examination is linked to its result by the result's row number
// (the examination's NN); its token is the result's row token as well. Every
// change is durable when the call returns. Failures raise StoreError in
// Russian, naming the file.

#include "store/table/value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store {

struct Person;

// One answer as it was given.
struct KeptAnswer {
    int position = 0;             // 1 for the first item asked
    std::int32_t number = 0;      // the item's NumVopros
    bool yes = false;             // "Да"
    std::int64_t milliseconds = 0;   // from the item appearing to the press
    bool operator==(const KeptAnswer& o) const
    {
        return position == o.position && number == o.number && yes == o.yes && milliseconds == o.milliseconds;
    }
};

// Storing: all answered and its result being stored; a program cut short
// then may have stored it already, which a resume checks.
enum class ExamState { Open, Done, Abandoned, Storing };

struct ExamRecord {
    std::string token;            // drawn when "Старт" is pressed
    std::string surname;
    std::string firstName;
    std::string patronymic;
    Date date;
    std::string version;          // of the questionnaire it was started on
    int items = 0;                // how many items that questionnaire has
    ExamState state = ExamState::Open;
    std::optional<std::int64_t> result;   // NN of its result once stored
    int resumed = 0;              // how many times it was continued after a cut
    int answered = 0;             // filled when read: the answers kept
};

// An examination linked to a stored result, with its answers in the order given.
struct ResultAnswers {
    ExamRecord exam;
    std::vector<KeptAnswer> answers;
};

class AnswerStore {
public:
    // The answers of the data directory `directory` (with or without a final
    // '/'); the file is made on the first examination begun, so reading a
    // directory without one finds no answers and makes nothing.
    explicit AnswerStore(std::string directory);
    ~AnswerStore();
    AnswerStore(const AnswerStore&) = delete;
    AnswerStore& operator=(const AnswerStore&) = delete;

    static const char* fileName();   // "Answers.db"
    const std::string& path() const { return path_; }

    // A new examination, open, with no answers yet.
    void begin(const ExamRecord& exam);
    // One answer; the same position given again (an answer kept just before
    // the program was cut short) replaces the one kept.
    void keep(const std::string& token, const KeptAnswer& answer);

    // Examinations begun and neither completed nor abandoned (open or
    // storing), the latest first.
    std::vector<ExamRecord> interrupted() const;
    std::optional<ExamRecord> examination(const std::string& token) const;
    // Its answers in the order given.
    std::vector<KeptAnswer> answers(const std::string& token) const;

    void abandon(const std::string& token);
    void markStoring(const std::string& token);
    void markResumed(const std::string& token);
    // Completed: its result is stored as row `result`, or kept in the outbox
    // (none) until it is.
    void complete(const std::string& token, std::optional<std::int64_t> result);

    // Every examination linked to a stored result, handed one by one with its
    // answers, in the order of the results' numbers. Nothing when there is no file.
    void forEachResult(const std::function<void(ResultAnswers&&)>& take) const;
    // Every examination kept (open, done or abandoned) with its answers, in
    // the order they were begun.
    void forEachExamination(const std::function<void(ResultAnswers&&)>& take) const;
    // The one linked to the result numbered `result`, if any.
    std::optional<ResultAnswers> ofResult(std::int64_t result) const;

    // Removes the examinations of a subject (those dated before `before`, when
    // given) with their answers, and rewrites the file so that no byte of it
    // still holds them. Returns how many examinations were removed.
    std::int64_t erase(const Person& person, const std::optional<Date>& before);

private:
    struct Connection;
    Connection& forWriting();
    // The writing connection when there is one, else one kept for reading;
    // none while there is no file.
    Connection* forReading() const;
    void walk(const std::string& where, const std::string& order,
              const std::function<void(ResultAnswers&&)>& take) const;

    std::string path_;
    std::unique_ptr<Connection> writer_;
    mutable std::unique_ptr<Connection> reader_;
};

}  // namespace store
