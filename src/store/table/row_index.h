#pragma once
// The visible rows of an open table (those the filter lets through) in table
// order, by position. Positions and counts are found only when asked for, so
// opening a large table stays cheap; what has been found is kept until the
// rows change. Rows whose keys run without a gap from the first to the last
// (rows only ever added) are placed by arithmetic alone; otherwise the keys
// are read by windows around the positions asked for, and positions of keys
// found by counting.

#include "store/table/table_backend.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store::detail {

class RowIndex {
public:
    // Starts over for the rows of `backend` (none when null) that `visible` lets through.
    void reset(TableBackend* backend, Visible visible);
    TableBackend* backend() const { return backend_; }
    const Visible& visible() const { return visible_; }

    // The first visible row after (or, backwards, before) the key; the
    // first (last) of all without one.
    std::optional<std::int64_t> rowAfter(std::optional<std::int64_t> after, bool forward = true) const;
    std::int64_t count() const;
    // The key of the visible row at `position`, which lies in [0, count()).
    std::int64_t keyAt(std::int64_t position) const;
    // The position of the first visible row whose key is not below `key`.
    std::int64_t positionOf(std::int64_t key) const;

    // Keeps what is known in step with a row just added at the end of the
    // table order; its position, or -1 when not known.
    std::int64_t noteAppended(std::int64_t rowid);
    // Keeps what is known in step with the row at `position` just deleted.
    void noteDeleted(std::int64_t position);
    // A visible row's values changed: the kept field values no longer hold.
    void noteEdited() { dropSnapshot(); }
    void forget();

    // See Table::findRow. The first search of a field reads its values once
    // and keeps their search keys sorted, each different key once, and for
    // every position the rank of its row's key; kept until the rows change
    // here or another connection changes them. A search is then a lookup of
    // the range of keys that begin with the prefix, and a walk over ranks
    // from `from` to the first row in that range; a prefix no key begins
    // with is answered by the lookup alone. A field with a search index is
    // searched through it instead (findIndexed).
    std::int64_t findRow(int fieldIndex, std::int64_t from, int step, const std::string& prefix,
                         const SearchKey& keyOf, const SearchSpellings& spellings) const;

private:
    // How many visible rows, and their first and last keys.
    struct Span {
        std::int64_t count = 0;
        std::int64_t first = 0;
        std::int64_t last = -1;
        bool gapless() const { return last - first + 1 == count; }
    };

    const Span& span() const;
    const std::vector<std::int64_t>& window(std::int64_t index) const;
    void forgetPositions() const;

    struct SearchIndex {
        int field = -1;
        std::int64_t version = 0;
        std::vector<std::uint32_t> ranks;   // by position
        std::string pool;                   // the different keys, sorted, one after another
        std::vector<std::uint32_t> ends;    // where each key of the pool ends

        std::string_view key(std::uint32_t rank) const;
        // The ranks of the keys that begin with `prefix`: [first, second).
        std::pair<std::uint32_t, std::uint32_t> rangeOf(const std::string& prefix) const;
    };

    const SearchIndex& searchIndex(int fieldIndex, const SearchKey& keyOf) const;

    // The search through the backend's index: the spellings of the prefix
    // that stored texts begin with, then the first row beginning with one.
    std::int64_t findIndexed(int fieldIndex, std::int64_t from, int step, const std::string& prefix,
                             const SearchKey& keyOf, const SearchSpellings& spellings) const;
    // Those spellings, found a character at a time and kept for the prefixes
    // typed, so each keystroke asks only about the one character more.
    const std::vector<std::string>& beginningsOf(int fieldIndex, const std::string& prefix,
                                                 const SearchSpellings& spellings) const;
    struct Spelled {
        int field = -1;
        std::int64_t version = 0;
        std::map<std::string, std::vector<std::string>> byPrefix;
    };

    void dropSnapshot() const
    {
        search_.reset();
        spelled_.reset();
    }

    TableBackend* backend_ = nullptr;
    Visible visible_;
    mutable std::optional<Span> span_;
    mutable std::map<std::int64_t, std::vector<std::int64_t>> windows_;   // keys by window
    mutable std::optional<SearchIndex> search_;
    mutable std::optional<Spelled> spelled_;
};

}  // namespace store::detail
