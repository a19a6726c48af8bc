#include "store/table/row_index.h"

#include "base/utf8.h"

#include <algorithm>
#include <cstring>

namespace store::detail {

namespace {

// Values already read are recognised through a small table of recent ones,
// indexed by a hash of the stored bytes: a field with few distinct values
// (names, dates, scale scores) keeps each once without a lookup structure
// that grows with the table; a value not recognised is simply kept again.
constexpr std::size_t kRecentSlots = 1024;   // a power of two

// Keys are read this many positions at a time, and this many
// windows kept.
constexpr std::int64_t kWindowKeys = 4096;
constexpr std::size_t kWindowsKept = 64;

// A search through an index first walks this many rows in table order.
constexpr std::int64_t kSearchWalkRows = 4096;

// The spellings found are kept for this many typed prefixes at most.
constexpr std::size_t kSpelledPrefixesKept = 256;

// Where the character holding byte `at` of the UTF-8 text begins.
std::size_t utf8CharStart(const std::string& text, std::size_t at)
{
    while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

// The slot of a key, from its length and its first and last eight bytes: a
// few instructions a row. Keys that share a slot are kept apart by comparing
// them whole; one that takes another's slot is only kept again.
std::size_t slotOf(const std::string& key)
{
    const std::size_t size = key.size();
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    std::memcpy(&head, key.data(), std::min<std::size_t>(size, 8));
    if (size > 8)
        std::memcpy(&tail, key.data() + size - std::min<std::size_t>(size - 8, 8), std::min<std::size_t>(size - 8, 8));
    const std::uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ size;
    return static_cast<std::size_t>(h ^ (h >> 29) ^ (h >> 47)) & (kRecentSlots - 1);
}

}  // namespace

void RowIndex::reset(TableBackend* backend, Visible visible)
{
    backend_ = backend;
    visible_ = std::move(visible);
    forget();
}

std::optional<std::int64_t> RowIndex::rowAfter(std::optional<std::int64_t> after, bool forward) const
{
    return backend_->keyAfter(visible_, after, forward);
}

std::int64_t RowIndex::count() const
{
    return span().count;
}

const RowIndex::Span& RowIndex::span() const
{
    if (!span_) {
        Span s;
        s.count = backend_->count(visible_);
        if (s.count > 0) {
            s.first = rowAfter(std::nullopt).value_or(0);
            s.last = rowAfter(std::nullopt, false).value_or(-1);
        }
        span_ = s;
    }
    return *span_;
}

const std::vector<std::int64_t>& RowIndex::window(std::int64_t index) const
{
    auto found = windows_.find(index);
    if (found == windows_.end()) {
        if (windows_.size() >= kWindowsKept)
            windows_.clear();
        found = windows_.emplace(index, backend_->keyWindow(visible_, index * kWindowKeys, kWindowKeys)).first;
    }
    return found->second;
}

std::int64_t RowIndex::keyAt(std::int64_t position) const
{
    const Span& s = span();
    if (s.gapless())
        return s.first + position;
    const std::vector<std::int64_t>& keys = window(position / kWindowKeys);
    const auto at = static_cast<size_t>(position % kWindowKeys);
    // The rows changed under the window since it was read: it is read again.
    if (at >= keys.size()) {
        forgetPositions();
        return window(position / kWindowKeys).at(at);
    }
    return keys[at];
}

std::int64_t RowIndex::positionOf(std::int64_t key) const
{
    const Span& s = span();
    if (s.gapless())
        return std::clamp<std::int64_t>(key - s.first, 0, s.count);
    return backend_->countBefore(visible_, key);
}

std::int64_t RowIndex::noteAppended(std::int64_t rowid)
{
    dropSnapshot();
    windows_.clear();
    if (!span_)   // nothing about positions is known, the keys included
        return -1;
    Span& s = *span_;
    const bool atEnd = s.count == 0 || rowid > s.last;
    if (s.count == 0)
        s.first = rowid;
    s.last = std::max(s.last, rowid);
    ++s.count;
    return atEnd ? s.count - 1 : -1;
}

void RowIndex::noteDeleted(std::int64_t position)
{
    dropSnapshot();
    windows_.clear();
    if (!span_)
        return;
    Span& s = *span_;
    const bool endGone = position == 0 || position == s.count - 1;
    if (--s.count == 0) {
        s = Span{};
    } else if (endGone) {
        // A new first or last row: asked for, as the cheapest way to know it.
        s.first = rowAfter(std::nullopt).value_or(0);
        s.last = rowAfter(std::nullopt, false).value_or(-1);
    }
}

void RowIndex::forgetPositions() const
{
    span_.reset();
    windows_.clear();
}

void RowIndex::forget()
{
    forgetPositions();
    dropSnapshot();
}

std::string_view RowIndex::SearchIndex::key(std::uint32_t rank) const
{
    const std::uint32_t begin = rank == 0 ? 0 : ends[rank - 1];
    return std::string_view(pool).substr(begin, ends[rank] - begin);
}

std::pair<std::uint32_t, std::uint32_t> RowIndex::SearchIndex::rangeOf(const std::string& prefix) const
{
    const auto size = static_cast<std::uint32_t>(ends.size());
    std::uint32_t first = 0;
    for (std::uint32_t count = size; count > 0;) {   // the first key not below the prefix
        const std::uint32_t half = count / 2;
        if (key(first + half) < prefix) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    std::uint32_t last = first;
    for (std::uint32_t count = size - first; count > 0;) {   // past the last key that begins with it
        const std::uint32_t half = count / 2;
        if (key(last + half).substr(0, prefix.size()) == prefix) {
            last += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return {first, last};
}

const RowIndex::SearchIndex& RowIndex::searchIndex(int fieldIndex, const SearchKey& keyOf) const
{
    const std::int64_t version = backend_->dataVersion();
    if (search_ && search_->field == fieldIndex && search_->version == version)
        return *search_;
    search_.reset();   // the old keys are let go before the new ones are read
    SearchIndex index;
    index.field = fieldIndex;
    index.version = version;
    if (span_)   // counting the rows only for this would read the table twice
        index.ranks.reserve(static_cast<size_t>(span_->count));

    // Each row's value gets a code: one per value not recognised among the
    // recent ones, with the value's key.
    struct Recent {
        std::string stored;
        std::uint32_t code = 0;
        bool used = false;
    };
    std::vector<Recent> recent(kRecentSlots);
    std::vector<std::string> keys;
    std::string stored;
    backend_->scan(visible_, fieldIndex, std::nullopt, true, [&](const Cell& cell) {
        cell.key(stored);
        Recent& slot = recent[slotOf(stored)];
        if (!slot.used || slot.stored != stored) {
            slot = {stored, static_cast<std::uint32_t>(keys.size()), true};
            keys.push_back(keyOf(cell.value()));
        }
        index.ranks.push_back(slot.code);
        return true;
    });
    index.ranks.shrink_to_fit();

    // The codes sorted by key; equal keys share a rank.
    std::vector<std::uint32_t> byKey(keys.size());
    for (std::uint32_t code = 0; code < byKey.size(); ++code)
        byKey[code] = code;
    std::sort(byKey.begin(), byKey.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    std::vector<std::uint32_t> rankOf(keys.size());
    for (const std::uint32_t code : byKey) {
        if (index.ends.empty() || index.key(static_cast<std::uint32_t>(index.ends.size() - 1)) != keys[code]) {
            index.pool += keys[code];
            index.ends.push_back(static_cast<std::uint32_t>(index.pool.size()));
        }
        rankOf[code] = static_cast<std::uint32_t>(index.ends.size() - 1);
    }
    for (std::uint32_t& rank : index.ranks)
        rank = rankOf[rank];
    index.pool.shrink_to_fit();
    index.ends.shrink_to_fit();
    search_ = std::move(index);
    return *search_;
}

std::int64_t RowIndex::findRow(int fieldIndex, std::int64_t from, int step, const std::string& prefix,
                               const SearchKey& keyOf, const SearchSpellings& spellings) const
{
    if (spellings && !prefix.empty() && backend_->searchIndexed(fieldIndex))
        return findIndexed(fieldIndex, from, step, prefix, keyOf, spellings);
    const SearchIndex& index = searchIndex(fieldIndex, keyOf);
    const auto size = static_cast<std::int64_t>(index.ranks.size());
    const auto [first, last] = index.rangeOf(prefix);
    if (first == last || size == 0 || (step >= 0 && from >= size) || (step < 0 && from < 0))
        return -1;
    from = std::clamp<std::int64_t>(from, 0, size - 1);
    const std::uint32_t* ranks = index.ranks.data();
    const std::int64_t direction = step >= 0 ? 1 : -1;
    for (std::int64_t position = from; position >= 0 && position < size; position += direction)
        if (ranks[position] >= first && ranks[position] < last)
            return position;
    return -1;
}

std::int64_t RowIndex::findIndexed(int fieldIndex, std::int64_t from, int step, const std::string& prefix,
                                   const SearchKey& keyOf, const SearchSpellings& spellings) const
{
    const std::int64_t size = count();
    if (size == 0 || (step >= 0 && from >= size) || (step < 0 && from < 0))
        return -1;
    from = std::clamp<std::int64_t>(from, 0, size - 1);
    const std::vector<std::string>& beginnings = beginningsOf(fieldIndex, prefix, spellings);
    if (beginnings.empty())
        return -1;

    // Where such rows are many, one lies near: a short walk in table order
    // finds it. Where they are few, the index gives the first one past the
    // walk, and the walk's few milliseconds are all that was spent in vain.
    const bool forward = step >= 0;
    std::int64_t walked = 0;
    bool found = false;
    backend_->scan(visible_, fieldIndex, keyAt(from), forward, [&](const Cell& cell) {
        found = keyOf(cell.value()).compare(0, prefix.size(), prefix) == 0;
        return !found && ++walked < kSearchWalkRows;
    });
    if (found)
        return forward ? from + walked : from - walked;
    if (walked < kSearchWalkRows)   // the rows ended
        return -1;
    const std::int64_t lastWalked = std::clamp<std::int64_t>(forward ? from + walked - 1 : from - walked + 1, 0, size - 1);
    const std::int64_t after = keyAt(lastWalked);
    std::optional<std::int64_t> first;
    for (const std::string& beginning : beginnings) {
        const auto key = backend_->keyBeginningWith(visible_, fieldIndex, beginning, after, forward);
        if (key && (!first || (forward ? *key < *first : *key > *first)))
            first = key;
    }
    return first ? positionOf(*first) : -1;
}

const std::vector<std::string>& RowIndex::beginningsOf(int fieldIndex, const std::string& prefix,
                                                       const SearchSpellings& spellings) const
{
    const std::int64_t version = backend_->dataVersion();
    if (!spelled_ || spelled_->field != fieldIndex || spelled_->version != version ||
        spelled_->byPrefix.size() > kSpelledPrefixesKept)
        spelled_ = Spelled{fieldIndex, version, {{std::string(), {std::string()}}}};
    auto& known = spelled_->byPrefix;

    // The longest beginning of the prefix already known, then a character at a time.
    std::size_t end = prefix.size();
    while (known.find(prefix.substr(0, end)) == known.end())
        end = utf8CharStart(prefix, end - 1);
    auto at = known.find(prefix.substr(0, end));
    while (end < prefix.size() && !at->second.empty()) {
        std::size_t next = end;
        base::nextUtf8Char(prefix, next);
        std::vector<std::string> spelled;
        for (const std::string& character : spellings(std::string_view(prefix).substr(end, next - end)))
            for (const std::string& beginning : at->second)
                spelled.push_back(beginning + character);
        end = next;
        spelled.erase(std::remove_if(spelled.begin(), spelled.end(),
                                     [&](const std::string& beginning) {
                                         return !backend_->beginningInUse(visible_, fieldIndex, beginning);
                                     }),
                      spelled.end());
        at = known.emplace(prefix.substr(0, end), std::move(spelled)).first;
    }
    return at->second;
}

}  // namespace store::detail
