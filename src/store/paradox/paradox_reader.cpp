/*
 * Turns a Paradox table into cells. The constructor reads the whole file and parses the header
 * from those bytes. It checks the code page, then hands the library a stream over the same bytes.
 * It rejects the table unless the library agrees with that header on record count and record size.
 * record() lets the library fill one record buffer and converts each field at its offset by type.
 * Memo and blob values longer than their in-record part come from the .MB file, which MemoFile
 * reads on first need. Every failure throws ImportError: FileAccess for file trouble, DamagedTable
 * for content.
 */
#include "store/paradox/paradox_reader.h"

#include "base/platform/files.h"
#include "base/system_error.h"

#include <algorithm>
#include <cerrno>

namespace store::paradox {

namespace {

// Called once on the status of the name and once on the status of the opened handle, so both must
// describe a regular file.
void requireRegularFile(const std::string& path, const platform::FileStatus& st)
{
    if (st.kind != platform::FileKind::Regular)
        accessError("Файл «" + path + "» не прочитан: " + base::notRegularFileText(st.kind));
}

Cell realCell(double v) { Cell c; c.kind = Cell::Real; c.real = v; return c; }
Cell blobCell(std::string v) { Cell c; c.kind = Cell::Blob; c.bytes = std::move(v); return c; }

}  // namespace

// Throws ImportError with cause FileAccess, which the caller tells apart from a damaged table.
[[noreturn]] void accessError(const std::string& message)
{
    throw ImportError(ImportError::Cause::FileAccess, message);
}

[[noreturn]] void damagedError(const std::string& message)
{
    throw ImportError(ImportError::Cause::DamagedTable, message);
}

std::string systemReason(int error)
{
    return base::systemErrorText(error);
}

// Only A–Z change, so bytes of multi-byte UTF-8 letters pass through untouched.
std::string lowerAscii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Takes the last path component, then cuts at its last dot: "a/archive.tar.db" gives
// "archive.tar", and a name with no dot is returned whole.
std::string stemOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of(platform::kPathSeparators);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

// A name right under the root, "/Result.db", gives "/" rather than an empty string.
std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of(platform::kPathSeparators);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

FileBytes readWholeFile(const std::string& path)
{
    platform::FileStatus st;
    // The name is examined before opening, so a pipe or device is never opened at all.
    if (const int error = platform::statusOf(path, st))
        accessError("Не удалось открыть файл «" + path + "» для чтения: " + systemReason(error));
    requireRegularFile(path, st);
    platform::File file(path, platform::OpenFor::Reading);
    if (!file.isOpen())
        accessError("Не удалось открыть файл «" + path + "» для чтения: " + systemReason(file.error()));
    if (const int error = file.status(st))
        accessError("Не удалось прочитать файл «" + path + "»: " + systemReason(error));
    requireRegularFile(path, st);
    FileBytes bytes;
    // The size only sizes the reservation; the loop reads until end of file, so a file that
    // changed size since its status was taken is still read as it now is.
    bytes.reserve(std::size_t(st.size));
    char buffer[65536];
    for (;;) {
        std::size_t got = 0;
        if (const int error = file.read(buffer, sizeof buffer, got))
            accessError("Не удалось прочитать файл «" + path + "»: " + systemReason(error));
        if (got == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

Cell integerCell(std::int64_t v) { Cell c; c.kind = Cell::Integer; c.integer = v; return c; }
Cell textCell(std::string v) { Cell c; c.kind = Cell::Text; c.bytes = std::move(v); return c; }

std::string MemoFile::value(const unsigned char* locator, const std::string& what)
{
    // An empty path_ means the memo file is not loaded yet; it is read on the first locator that
    // needs it.
    if (path_.empty())
        load(what);
    const std::optional<std::string> v = paradox::memoValue(bytes_, locator);
    if (!v)
        damagedError(what + ": значение не найдено в файле «" + path_ + "» (файл повреждён?)");
    return *v;
}

void MemoFile::load(const std::string& what)
{
    // The memo file shares the table's stem with extension .MB and is looked up in the table's
    // directory ignoring case.
    const std::string name = stemOf(tablePath_) + ".MB";
    const std::string path = findCaseInsensitive(directoryOf(tablePath_), name);
    if (path.empty())
        damagedError(what + ": нет файла «" + name + "», в котором хранятся длинные значения таблицы");
    bytes_ = readWholeFile(path);
    // Set only after the read succeeds, so a failed read leaves the memo unloaded and a later
    // value tries again.
    path_ = path;
}

ParadoxReader::ParadoxReader(const std::string& path)
    : path_(path), file_(readWholeFile(path)), header_(paradox::readHeader(file_, path)),
      decoder_(header_.codePage), memo_(path)
{
    // The constructor's member order matters: header_ parses file_, and decoder_ takes the
    // header's code page.
    if (!decoder_.valid())
        damagedError("Таблица «" + path + "» записана в кодовой странице " + std::to_string(decoder_.codePage())
                     + ", которая не поддерживается");
    // The library reads the very bytes that were checked, never the file again.
    stream_.reset(platform::readingStreamOf(reinterpret_cast<char*>(file_.data()), file_.size()));
    if (!stream_)
        accessError("Не удалось прочитать файл «" + path + "»: " + systemReason(errno));
    // libraryMessage_ is passed as the callback data, so onError writes the library's latest error
    // text into it.
    doc_.reset(PX_new3(&ParadoxReader::onError, nullptr, nullptr, nullptr, &libraryMessage_));
    if (!doc_ || PX_open_fp(doc_.get(), stream_.get()) < 0)
        damagedError("Не удалось прочитать таблицу «" + path + "» (" + libraryMessage_ + ")");
    // The library parses the header on its own; if it disagrees with the header already checked,
    // record offsets could differ, so the table is refused.
    if (PX_get_num_records(doc_.get()) != header_.recordCount || PX_get_recordsize(doc_.get()) != header_.recordSize)
        damagedError("Не удалось прочитать таблицу «" + path + "»: заголовок прочитан неоднозначно");
    record_.resize(std::size_t(header_.recordSize));
}

std::vector<Cell> ParadoxReader::record(std::int64_t n)
{
    // The message counts records from 1 for the operator, while n counts from 0.
    if (!PX_get_record(doc_.get(), int(n), reinterpret_cast<char*>(record_.data())))
        damagedError("Не удалось прочитать запись " + std::to_string(n + 1) + " таблицы «" + path_ + "» ("
                     + libraryMessage_ + ")");
    std::vector<Cell> cells;
    cells.reserve(header_.fields.size());
    for (const Field& f : header_.fields)
        cells.push_back(cell(f, record_.data() + f.offset, n));
    return cells;
}

void ParadoxReader::onError(pxdoc_t*, int type, const char* message, void* data)
{
    // Warnings are ignored; each error overwrites the text, so the message shown is the last one.
    // A null message leaves the previous text.
    if (type != PX_Warning && message)
        *static_cast<std::string*>(data) = message;
}

Cell ParadoxReader::cell(const Field& f, const unsigned char* p, std::int64_t n)
{
    // Any field of any type whose bytes are all zero yields a Null cell.
    if (allZero(p, f.length))
        return Cell{};
    const auto what = [&] {
        return "Таблица «" + path_ + "», запись " + std::to_string(n + 1) + ", поле " + fieldName(f);
    };
    // A value no valid table holds.
    const auto valid = [&](const std::optional<std::string>& text) {
        if (!text)
            damagedError(what() + ": недопустимое значение");
        return textCell(*text);
    };
    switch (f.type) {
    case FieldType::Alpha: {
        // Alpha text ends at the first NUL or at the field's length; a field starting with NUL but
        // not all zero is still Null.
        const auto end = std::find(p, p + f.length, 0);
        if (end == p)
            return Cell{};
        return textCell(decoder_.decode(reinterpret_cast<const char*>(p), std::size_t(end - p)));
    }
    case FieldType::Bytes:
        return blobCell(std::string(reinterpret_cast<const char*>(p), std::size_t(f.length)));
    case FieldType::Short:
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Logical:
        // The field's own length (1, 2 or 4) decides how many bytes form the integer.
        return integerCell(paradox::storedInteger(p, f.length));
    case FieldType::Currency:
    case FieldType::Number:
        return realCell(paradox::storedNumber(p));
    case FieldType::Date:
        return valid(paradox::isoDate(paradox::storedInteger(p, 4)));
    case FieldType::Time:
        return valid(paradox::isoTime(paradox::storedInteger(p, 4)));
    case FieldType::Timestamp:
        return valid(paradox::isoTimestamp(paradox::storedNumber(p)));
    case FieldType::Bcd:
        return valid(paradox::decimalText(p, f.decimals));
    case FieldType::Memo:
    case FieldType::FormattedMemo:
    case FieldType::Blob:
    case FieldType::Ole:
    case FieldType::Graphic:
        return longValue(f, p, what());
    }
    // Reached only for a field type the switch does not list; such a field becomes Null.
    return Cell{};
}

// The start of a memo or blob is kept in the record; a longer value is in the memo file.
Cell ParadoxReader::longValue(const Field& f, const unsigned char* p, const std::string& what)
{
    // The last 10 bytes are the locator; the bytes before it hold the value's start. For a 20-byte
    // field, a 7-byte value is taken from the record and the memo file is not read.
    const std::size_t leader = std::size_t(f.length - 10);
    const unsigned char* locator = p + leader;
    const std::uint32_t size = paradox::memoLength(locator);
    if (size == 0)
        return Cell{};
    const std::string raw = size <= leader ? std::string(reinterpret_cast<const char*>(p), size)
                                           : memo_.value(locator, what);
    // Only Memo becomes decoded text; formatted memos, blobs, OLE and graphics stay raw bytes.
    if (f.type == FieldType::Memo)
        return textCell(decoder_.decode(raw.data(), raw.size()));
    return blobCell(raw);
}

}  // namespace store::paradox
