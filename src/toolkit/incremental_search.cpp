/*
 * Matches typed prefixes without regard to case by upper-casing one character at a time, and holds
 * the state of one search over a grid source. type and findNext move the cursor through moveTo,
 * which sets moving_ so that the source's cursorMoved does not end the search that caused it. Any
 * other move, a reset of the source, or the single-shot timer ends the search. Every start, end or
 * change of the text emits changed, which the view turns into a cell mark.
 */
#include "toolkit/incremental_search.h"

#include "toolkit/grid_source.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <utility>
#include <vector>

namespace toolkit {

QString searchFold(QStringView text)
{
    // Folding one character at a time keeps the length, so the text's size is also the length of
    // the mark.
    QString folded(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        folded[i] = text[i].toUpper();
    return folded;
}

bool beginsWithFolded(QStringView text, QStringView foldedPrefix)
{
    if (text.size() < foldedPrefix.size())
        return false;
    for (qsizetype i = 0; i < foldedPrefix.size(); ++i) {
        if (text[i].toUpper() != foldedPrefix[i])
            return false;
    }
    return true;
}

QStringList searchSpellings(QStringView folded)
{
    // Only a single character is expanded; an empty or longer text is its own only spelling.
    if (folded.size() != 1)
        return {folded.toString()};
    // Every character with what it folds to, in that order, made once.
    static const std::vector<std::pair<char16_t, char16_t>> byFolded = [] {
        std::vector<std::pair<char16_t, char16_t>> pairs;
        // Built on first use over every 16-bit code except surrogates, then sorted by folded form
        // and then by character, so e.g. 'A' yields A then a.
        for (char32_t code = 0; code <= 0xFFFF; ++code) {
            const QChar c(static_cast<char16_t>(code));
            if (!c.isSurrogate())
                pairs.emplace_back(c.toUpper().unicode(), c.unicode());
        }
        std::sort(pairs.begin(), pairs.end());
        return pairs;
    }();
    const char16_t wanted = folded.front().unicode();
    // The pair (wanted, 0) sorts before every pair with that folded form, so lower_bound lands on
    // the first of them; a lone surrogate has none and yields an empty list.
    const auto first = std::lower_bound(byFolded.begin(), byFolded.end(), std::make_pair(wanted, char16_t(0)));
    QStringList spellings;
    for (auto at = first; at != byFolded.end() && at->first == wanted; ++at)
        spellings.append(QChar(at->second));
    return spellings;
}

IncrementalSearch::IncrementalSearch(GridSource* source, QObject* parent)
    : QObject(parent)
    , source_(nullptr)
{
    timer_.setSingleShot(true);
    timer_.setInterval(kDefaultTimeoutMs);
    connect(&timer_, &QTimer::timeout, this, &IncrementalSearch::end);
    setSource(source);
}

void IncrementalSearch::setSource(GridSource* source)
{
    // A search on the old source ends before the switch, and the old source's connections to this
    // object are dropped.
    end();
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (!source_)
        return;
    // Any move but the search's own ends it, and so does a change of the rows.
    connect(source_, &GridSource::cursorMoved, this, [this] {
        if (!moving_)
            end();
    });
    connect(source_, &GridSource::reset, this, &IncrementalSearch::end);
}

void IncrementalSearch::setTimeout(int milliseconds)
{
    timer_.setInterval(milliseconds);
}

bool IncrementalSearch::type(int field, const QString& character)
{
    // Only an open source in Browse accepts a search, so typing does nothing while a row is edited
    // or inserted.
    if (!source_ || !source_->isOpen() || source_->state() != GridSource::State::Browse || field < 0)
        return false;
    if (active_ && field != field_)
        end();
    const bool starting = !active_;
    const QString longer = (starting ? QString() : text_) + character;
    const QString folded = searchFold(longer);
    // The current row is tried first, so a longer text that still matches leaves the cursor put:
    // with 'SM' on SMITH, typing 'I' stays.
    bool found = matchesCurrent(field, folded);
    if (!found) {
        // Otherwise the search runs from row 0 downward.
        const int row = source_->findRow(field, 0, 1, folded);
        found = row >= 0;
        if (found)
            moveTo(row);
    }
    if (starting) {
        // A first character with no match leaves no search behind and emits nothing.
        if (!found)
            return false;
        active_ = true;
        timed_ = true;
        field_ = field;
    }
    // In a running search a character with no match is dropped: the text stays, but the timer
    // restarts and changed is emitted.
    if (found)
        text_ = longer;
    restartTimer();
    emit changed();
    return found;
}

void IncrementalSearch::startEmpty(int field)
{
    if (!source_ || !source_->isOpen() || source_->state() != GridSource::State::Browse || field < 0)
        return;
    end();
    active_ = true;
    timed_ = false;
    field_ = field;
    emit changed();
}

void IncrementalSearch::backspace()
{
    if (!active_)
        return;
    // An empty text keeps the search active.
    text_.chop(1);
    restartTimer();
    emit changed();
}

bool IncrementalSearch::findNext(int step)
{
    if (!active_)
        return false;
    restartTimer();
    const int current = source_->currentRow();
    if (current < 0)
        return false;
    // The search begins one row past the current one in the step's direction, so the current row
    // is not found again.
    const int row = source_->findRow(field_, current + step, step, searchFold(text_));
    if (row < 0)
        return false;
    moveTo(row);
    emit changed();
    return true;
}

void IncrementalSearch::end()
{
    // The timer stops even when no search runs, but changed is emitted only when a search actually
    // ends.
    timer_.stop();
    if (!active_)
        return;
    active_ = false;
    text_.clear();
    field_ = -1;
    emit changed();
}

bool IncrementalSearch::matchesCurrent(int field, const QString& folded) const
{
    const int row = source_->currentRow();
    // A field the row lacks reads as an empty text.
    return row >= 0 && beginsWithFolded(source_->rowTexts(row).value(field), folded);
}

void IncrementalSearch::moveTo(int row)
{
    // moving_ returns to false on exit, even if setCurrentRow throws.
    const QScopedValueRollback<bool> guard(moving_, true);
    source_->setCurrentRow(row);
}

void IncrementalSearch::restartTimer()
{
    if (timed_)
        timer_.start();
}

}  // namespace toolkit
