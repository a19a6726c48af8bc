#include "exam/examination.h"

#include "engine/conversion.h"
#include "engine/scoring_key.h"
#include "engine/test_scores.h"
#include "store/result_table.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace exam {
namespace {

const char* const kNoItems = "в опроснике нет вопросов";

// Changes whenever a number or a text of the items does (64-bit FNV-1a).
std::string versionOf(const std::vector<store::QuestionnaireItem>& items)
{
    std::uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](const std::string& bytes) {
        for (const unsigned char c : bytes)
            hash = (hash ^ c) * 1099511628211ull;
        hash = (hash ^ 0xFF) * 1099511628211ull;   // where one part ends
    };
    for (const store::QuestionnaireItem& item : items) {
        mix(item.number ? std::to_string(*item.number) : std::string());
        mix(item.text);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, hash);
    return text;
}

// The items of the questionnaire table in table order. An item whose number
// is blank or not a whole number fails: it could be asked but never scored.
std::vector<store::QuestionnaireItem> itemsOf(const store::Table& questionnaire)
{
    const auto number = static_cast<size_t>(questionnaire.fieldIndex("NumVopros"));
    const auto text = static_cast<size_t>(questionnaire.fieldIndex("Vopros"));
    const std::string where = questionnaire.label() + ", поле «NumVopros»";
    std::vector<store::QuestionnaireItem> items;
    questionnaire.forEachRow([&](std::vector<store::Value>&& row) {
        const std::string place = where + ", вопрос " + std::to_string(items.size() + 1) + " по порядку";
        items.push_back({store::toInt32(row[number], place),
                         store::isNull(row[text]) ? std::string() : store::toText(row[text], place)});
    });
    return items;
}

}  // namespace

Examination::Examination(store::Table& questionnaire, store::Table& results, store::Outbox& outbox)
    : questionnaire_(questionnaire)
    , results_(results)
    , outbox_(outbox)
{
}

void Examination::setLog(std::function<void(const std::string&)> log)
{
    log_ = std::move(log);
}

void Examination::log(const std::string& text) const
{
    if (log_)
        log_(text);
}

// A table that can be read gives the items, and they are kept for a start
// that cannot read it; otherwise the ones kept last are asked.
std::vector<store::QuestionnaireItem> Examination::readItems()
{
    itemsVersion_.reset();
    try {
        if (questionnaire_.active()) {
            const std::int64_t version = questionnaire_.dataVersion();
            std::vector<store::QuestionnaireItem> items = itemsOf(questionnaire_);
            itemsVersion_ = version;
            try {
                if (!items.empty())
                    outbox_.keepQuestionnaire(versionOf(items), items);
            } catch (const store::StoreError& e) {
                log(e.what());
            }
            return items;
        }
    } catch (const store::StoreError& e) {
        if (e.cause() == store::StoreError::Cause::Other)
            throw;   // the items themselves are wrong: asking older ones instead would hide it
        log(e.what());
    }
    if (auto kept = outbox_.questionnaire())
        return std::move(kept->second);
    throw store::StoreError(questionnaire_.active() ? kNoItems
                                                    : questionnaire_.label() + ": таблица не открыта, а вопросов, "
                                                                               "прочитанных раньше, на этом компьютере нет");
}

void Examination::keepAnswersIn(store::AnswerStore& answers)
{
    answers_ = &answers;
}

void Examination::start()
{
    takeItems(readItems());
    token_.clear();
}

void Examination::takeItems(std::vector<store::QuestionnaireItem> items)
{
    if (items.empty())
        throw store::StoreError(kNoItems);
    for (size_t i = 0; i < items.size(); ++i)
        if (!items[i].number)
            throw store::StoreError(questionnaire_.label() + ": у вопроса " + std::to_string(i + 1) +
                                    " по порядку нет номера");
    items_ = std::move(items);
    position_ = 0;
    awaitsStoring_ = false;
    TestScores.clear();
    itemShown();
}

// An examination whose record cannot be written is still given: only its
// answers are not kept, which the log says.
void Examination::start(const Subject& subject, const store::Date& date)
{
    start();
    if (!answers_)
        return;
    store::ExamRecord exam;
    exam.token = store::newResultToken();
    exam.surname = store::firstChars(subject.surname, store::kNameLength);
    exam.firstName = store::firstChars(subject.firstName, store::kNameLength);
    exam.patronymic = store::firstChars(subject.patronymic, store::kNameLength);
    exam.date = date;
    exam.version = versionOf(items_);
    exam.items = static_cast<int>(items_.size());
    recordAnswers([&](store::AnswerStore& answers) {
        answers.begin(exam);
        token_ = exam.token;
    });
}

Examination::Resume Examination::resume(const store::ExamRecord& exam)
{
    std::vector<store::QuestionnaireItem> items;
    try {
        items = readItems();
    } catch (const store::StoreError& e) {
        log(e.what());
        return Resume::NoItems;
    }
    if (!answers_ || items.empty())
        return Resume::NoItems;
    if (versionOf(items) != exam.version || items.size() != static_cast<size_t>(exam.items))
        return Resume::QuestionnaireChanged;
    const std::vector<store::KeptAnswer> given = answers_->answers(exam.token);
    takeItems(std::move(items));
    // Each answer counts once, in the order given; after a gap the rest is asked again.
    for (const store::KeptAnswer& a : given) {
        if (position_ >= items_.size() || a.position != static_cast<int>(position_) + 1)
            break;
        engine::scoreItem(TestScores, *items_[position_].number, a.yes);
        ++position_;
    }
    token_ = exam.token;
    recordAnswers([&](store::AnswerStore& answers) { answers.markResumed(token_); });
    if (position_ == items_.size()) {
        engine::convertScores(TestScores);
        awaitsStoring_ = true;
        if (exam.state == store::ExamState::Storing) {
            if (const std::optional<std::int64_t> stored = storedAlready(exam)) {
                awaitsStoring_ = false;
                linkResult(token_, stored);
                token_.clear();
                return Resume::AlreadyStored;
            }
        }
    }
    return Resume::Continued;
}

void Examination::abandon(const store::ExamRecord& exam)
{
    if (answers_)
        answers_->abandon(exam.token);
}

std::vector<store::ExamRecord> Examination::interrupted() const
{
    if (!answers_)
        return {};
    try {
        return answers_->interrupted();
    } catch (const store::StoreError& e) {
        log(e.what());
        return {};
    }
}

void Examination::itemShown()
{
    shownAt_ = std::chrono::steady_clock::now();
}

// Kept before the run moves on; an answer that cannot be kept is still scored.
void Examination::keepAnswer(bool yes)
{
    const auto now = std::chrono::steady_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - shownAt_).count();
    shownAt_ = now;
    if (token_.empty())
        return;
    const store::KeptAnswer answer{static_cast<int>(position_) + 1, *items_[position_].number, yes,
                                   static_cast<std::int64_t>(ms)};
    recordAnswers([&](store::AnswerStore& answers) { answers.keep(token_, answer); });
}

// The answers are the operator's record: a failure to write them never stops
// the examination, and goes to the log.
void Examination::recordAnswers(const std::function<void(store::AnswerStore&)>& change)
{
    if (!answers_)
        return;
    try {
        change(*answers_);
    } catch (const store::StoreError& e) {
        log(e.what());
    }
}

void Examination::linkResult(const std::string& token, std::optional<std::int64_t> result)
{
    recordAnswers([&](store::AnswerStore& answers) { answers.complete(token, result); });
}

const store::QuestionnaireItem& Examination::currentItem() const
{
    if (items_.empty())
        throw store::StoreError(kNoItems);
    return items_[std::min(position_, items_.size() - 1)];
}

// Another program may have changed the table without changing its items (a
// server that came back counts as changed): the items are compared. Not being
// able to ask never ends the run.
bool Examination::itemsReplaced()
{
    if (!itemsVersion_ || !questionnaire_.active())
        return false;
    try {
        const std::int64_t version = questionnaire_.dataVersion();
        if (version == *itemsVersion_)
            return false;
        if (itemsOf(questionnaire_) != items_)
            return true;
        itemsVersion_ = version;
    } catch (const store::StoreError& e) {
        log(e.what());
    }
    return false;
}

Answered Examination::answer(bool yes)
{
    AnswerYes = yes;
    if (position_ >= items_.size())
        throw store::StoreError(kNoItems);
    // Answers given to one set of items must not be scored or stored with another's.
    if (itemsReplaced()) {
        TestScores.clear();
        items_.clear();
        awaitsStoring_ = false;
        if (!token_.empty())
            recordAnswers([&](store::AnswerStore& answers) { answers.abandon(token_); });
        token_.clear();
        return Answered::ItemsReplaced;
    }
    engine::scoreItem(TestScores, *items_[position_].number, AnswerYes);
    keepAnswer(yes);
    if (++position_ < items_.size())
        return Answered::NextItem;
    engine::convertScores(TestScores);
    awaitsStoring_ = true;
    return Answered::Completed;
}

StoreOutcome Examination::storeResult(const Subject& subject, const store::Date& date)
{
    if (!awaitsStoring_)
        return {};
    awaitsStoring_ = false;
    // The examination's token is its result's too: a result stored twice is recognised by it.
    store::KeptResult result{token_.empty() ? store::newResultToken() : token_,
                             store::firstChars(subject.surname, store::kNameLength),
                             store::firstChars(subject.firstName, store::kNameLength),
                             store::firstChars(subject.patronymic, store::kNameLength),
                             date,
                             {}};
    for (int scale = 1; scale <= 12; ++scale)
        result.scores[static_cast<size_t>(scale - 1)] = TestScores.stanine(scale);

    if (waitingCount() == 0) {
        token_.clear();
        return storeNow(result);
    }
    // Results kept earlier go first, so the table holds them in the order they were given.
    StoreOutcome outcome = keep(result, store::StoreError::Cause::Other);
    if (outcome.kind == StoreOutcome::Lost)
        return storeNow(result);
    deliver(outcome.cause);
    if (!stillWaiting(result.token))
        outcome.kind = StoreOutcome::Stored;
    token_.clear();
    return outcome;
}

StoreOutcome Examination::storeNow(const store::KeptResult& result)
{
    try {
        recordAnswers([&](store::AnswerStore& answers) { answers.markStoring(result.token); });
        store::storeKeptResult(results_, result);
        linkResult(result.token, storedNumber());
        return {StoreOutcome::Stored};
    } catch (const store::StoreError& e) {
        log(e.what());
        return keep(result, e.cause());
    }
}

StoreOutcome Examination::keep(const store::KeptResult& result, store::StoreError::Cause cause)
{
    try {
        outbox_.keep(result);
        linkResult(result.token, std::nullopt);
        return {StoreOutcome::Kept, cause};
    } catch (const store::StoreError& e) {
        log(e.what());
        return {StoreOutcome::Lost, cause};
    }
}

// Taken as waiting when the outbox cannot be read: it is delivered later if so.
bool Examination::stillWaiting(const std::string& token) const
{
    try {
        const std::vector<store::KeptResult> waiting = outbox_.waiting();
        return std::any_of(waiting.begin(), waiting.end(), [&](const auto& r) { return r.token == token; });
    } catch (const store::StoreError& e) {
        log(e.what());
        return true;
    }
}

int Examination::deliverWaiting()
{
    store::StoreError::Cause cause{};
    return deliver(cause);
}

int Examination::deliver(store::StoreError::Cause& cause)
{
    int stored = 0;
    try {
        store::storeWaitingResults(outbox_, results_, stored,
                                   [this](const store::KeptResult& r) { linkResult(r.token, storedNumber()); });
    } catch (const store::StoreError& e) {
        log(e.what());
        cause = e.cause();
    }
    return stored;
}

// Where a table keeps each row's token, storing again finds the row; a table
// file is searched among its last rows (the program was cut short within
// moments of storing) for the examination's name, date and scores.
std::optional<std::int64_t> Examination::storedAlready(const store::ExamRecord& exam) const
{
    constexpr std::int64_t kRowsLookedAt = 20;
    if (!results_.active() || results_.keepsTokens())
        return std::nullopt;
    try {
        const auto at = [this](const std::string& field) { return static_cast<size_t>(results_.fieldIndex(field)); };
        // The values the row would be stored with, by their place in a row.
        std::vector<std::pair<size_t, store::Value>> expected = {
            {at("F"), exam.surname}, {at("I"), exam.firstName}, {at("O"), exam.patronymic}, {at("Dat"), exam.date}};
        for (int scale = 1; scale <= 12; ++scale)
            expected.emplace_back(at("Tip" + std::to_string(scale)), std::int64_t{TestScores.stanine(scale)});
        const size_t nn = at("NN");
        const std::int64_t count = results_.recordCount();
        for (std::int64_t position = count - 1; position >= 0 && position >= count - kRowsLookedAt; --position) {
            const std::vector<store::Value> row = results_.rowAt(position);
            if (std::all_of(expected.begin(), expected.end(), [&](const auto& e) { return row[e.first] == e.second; }))
                return store::toInt32(row[nn], results_.label());
        }
    } catch (const store::StoreError& e) {
        log(e.what());
    }
    return std::nullopt;
}

// The row just stored is current; its number links the answers to it.
std::optional<std::int64_t> Examination::storedNumber() const
{
    try {
        return results_.fieldInt("NN");
    } catch (const store::StoreError& e) {
        log(e.what());
        return std::nullopt;
    }
}

std::int64_t Examination::waitingCount() const
{
    try {
        return outbox_.count();
    } catch (const store::StoreError& e) {
        log(e.what());
        return 0;
    }
}

}  // namespace exam
