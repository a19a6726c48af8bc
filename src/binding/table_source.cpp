/*
 * Adapts a store::Table to the grid interface. Reads go through the table's cursor and edit
 * buffer, and typed texts are parsed by field kind and refused with a StoreError that names the
 * field's label. The table's change notices are passed on as grid signals. The optional computed
 * column sits at index fields().size(), one past the stored fields, and is kept out of editing and
 * searching. In Insert state the grid's row indices shift so the new row shows at the cursor.
 */
#include "binding/table_source.h"

#include "binding/display_text.h"
#include "toolkit/incremental_search.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <utility>

namespace binding {

TableSource::TableSource(store::Table& table, QObject* parent)
    : GridSource(parent)
    , table_(table)
{
    // The id is kept so the destructor can unsubscribe, since the callback captures this.
    subscription_ = table_.subscribe([this](store::Table::Change change) {
        switch (change) {
        case store::Table::Change::Reset:
            emit reset();
            break;
        case store::Table::Change::Row:
            emit rowChanged(currentRow());
            break;
        case store::Table::Change::Cursor:
            emit cursorMoved(currentRow());
            break;
        }
    });
}

TableSource::~TableSource()
{
    table_.unsubscribe(subscription_);
}

void TableSource::refresh()
{
    if (table_.active())
        table_.refresh();
}

bool TableSource::isOpen() const
{
    return table_.active();
}

int TableSource::rowCount() const
{
    if (!isOpen())
        return 0;
    const bool inserting = table_.state() == store::Table::State::Insert;
    // One extra row while inserting, which rowTexts shows at the cursor's position.
    return int(table_.recordCount()) + (inserting ? 1 : 0);
}

void TableSource::setComputedField(const QString& name, ComputedText text)
{
    computedName_ = name;
    computedText_ = std::move(text);
}

bool TableSource::computed(int field) const
{
    // Only the single index just past the stored fields counts, and only once a function is set; a
    // negative field becomes a huge size_t and never matches.
    return computedText_ && std::size_t(field) == table_.fields().size();
}

int TableSource::fieldIndex(const QString& field) const
{
    if (!isOpen())
        return -1;
    // The computed name is checked first, so a stored field of the same name is never found by it.
    if (computedText_ && field == computedName_)
        return int(table_.fields().size());
    const std::string name = field.toStdString();
    const auto& fields = table_.fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name == name)
            return int(i);
    }
    return -1;
}

QStringList TableSource::bufferTexts() const
{
    QStringList texts;
    for (const store::FieldDef& field : table_.fields())
        texts << displayText(table_.field(field.name));
    // A buffer has no stored row to compute from, so the computed column stays blank there.
    if (computedText_)
        texts << QString();
    return texts;
}

QStringList TableSource::rowTexts(int row) const
{
    // The row being edited or inserted shows its changes; a new row sits at
    // its place, pushing the stored rows below it down by one.
    const std::int64_t current = table_.recNo();
    switch (table_.state()) {
    case store::Table::State::Insert:
        if (row == current)
            return bufferTexts();
        // Example: with the cursor at 3 while inserting, grid row 3 is the buffer and grid row 5
        // reads stored row 4.
        if (row > current)
            --row;
        break;
    case store::Table::State::Edit:
        if (row == current)
            return bufferTexts();
        break;
    default:
        break;
    }
    QStringList texts;
    const std::vector<store::Value> values = table_.rowAt(row);
    for (const store::Value& value : values)
        texts << displayText(value);
    if (computedText_)
        texts << computedText_(values);
    return texts;
}

int TableSource::currentRow() const
{
    return int(table_.recNo());
}

void TableSource::setCurrentRow(int row)
{
    table_.moveTo(row);
}

toolkit::GridSource::State TableSource::state() const
{
    switch (table_.state()) {
    case store::Table::State::Edit:
        return State::Edit;
    case store::Table::State::Insert:
        return State::Insert;
    default:
        return State::Browse;
    }
}

bool TableSource::modified() const
{
    return table_.modified();
}

void TableSource::edit()
{
    table_.edit();
}

// The earliest year a date may be typed with.
constexpr int kFirstYear = 1900;

QDate TableSource::dateFromText(const QString& text)
{
    const QLocale locale;
    const QString trimmed = text.trimmed();
    // The short format may have a two-digit year, which Qt reads as 19xx: a
    // four-digit year is tried first, then two digits taken in this century.
    QString fullYear = locale.dateFormat(QLocale::ShortFormat);
    // Example: "dd.MM.yy" becomes "dd.MM.yyyy", and twoDigitYear turns it back to "dd.MM.yy"; a
    // format that already has yyyy is left as it is.
    if (!fullYear.contains(QLatin1String("yyyy")))
        fullYear.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    QString twoDigitYear = fullYear;
    twoDigitYear.replace(QLatin1String("yyyy"), QLatin1String("yy"));

    const QDate twoDigits = locale.toDate(trimmed, twoDigitYear);
    // A two-digit reading gets its century from withTypedCentury and not from Qt's parser.
    if (twoDigits.isValid())
        return withTypedCentury(twoDigits);
    QDate date = locale.toDate(trimmed, fullYear);
    if (!date.isValid())
        date = QDate::fromString(trimmed, Qt::ISODate);
    // A year typed with leading zeros ("0024") is no date of an examination.
    return date.year() >= kFirstYear ? date : QDate();
}

void TableSource::setFieldLabel(const QString& field, const QString& label)
{
    // A label set here takes precedence in labelOf over the field's own display label.
    labels_.insert(field, label);
}

QString TableSource::labelOf(const store::FieldDef& field) const
{
    const QString name = QString::fromStdString(field.name);
    const auto it = labels_.constFind(name);
    if (it != labels_.cend())
        return *it;
    return field.displayLabel.empty() ? name : QString::fromStdString(field.displayLabel);
}

namespace {

// The message reads «label»: what is allowed; введено «typed», where typed is the text as it was
// entered, untrimmed.
[[noreturn]] void refuse(const QString& label, const QString& allowed, const QString& typed)
{
    throw store::StoreError(
        QStringLiteral("«%1»: %2; введено «%3»").arg(label, allowed, typed).toStdString());
}

// The integers a person may enter in the field: its own range, or what its
// size holds.
std::pair<qlonglong, qlonglong> integerRange(const store::FieldDef& field)
{
    if (field.hasRange())
        return {field.minValue, field.maxValue};
    if (field.bits > 0 && field.bits < 64) {
        // Example: 16 bits gives limit 32768, a range of -32768 to 32767; 0 bits or 64 and over
        // fall back to the full qlonglong range.
        const qlonglong limit = qlonglong(1) << (field.bits - 1);
        return {-limit, limit - 1};
    }
    return {std::numeric_limits<qlonglong>::min(), std::numeric_limits<qlonglong>::max()};
}

}  // namespace

store::Value TableSource::valueFromText(const store::FieldDef& field, const QString& text) const
{
    const QString trimmed = text.trimmed();
    switch (field.kind) {
    case store::FieldKind::Integer: {
        if (trimmed.isEmpty())
            return {};
        const auto [lowest, highest] = integerRange(field);
        bool ok = false;
        // toLongLong fails on non-digits and on overflow alike, so both get the same refusal as a
        // number out of range.
        const qlonglong number = trimmed.toLongLong(&ok);
        if (!ok || number < lowest || number > highest) {
            // A range that starts at the qlonglong minimum is treated as having no bounds, so the
            // message speaks only of integers.
            const bool unbounded = lowest == std::numeric_limits<qlonglong>::min();
            refuse(labelOf(field),
                   unbounded ? QStringLiteral("допустимы только целые числа")
                             : QStringLiteral("допустимы целые числа от %1 до %2").arg(lowest).arg(highest),
                   text);
        }
        return std::int64_t(number);
    }
    case store::FieldKind::Date:
    case store::FieldKind::DateTime: {
        if (trimmed.isEmpty())
            return {};
        const QDate date = dateFromText(trimmed);
        const store::Date value{date.year(), date.month(), date.day()};
        // The refusal gives today's date in the locale's short format as an example of what is
        // accepted.
        if (!date.isValid() || !value.valid()) {
            const QString example = QLocale().toString(QDate::currentDate(), QLocale::ShortFormat);
            refuse(labelOf(field), QStringLiteral("допустима дата, например %1").arg(example), text);
        }
        return value;
    }
    case store::FieldKind::Text:
        // Characters are counted as code points through toUcs4, not as UTF-16 units, so a
        // character outside the BMP counts once. Unlike numbers and dates, the text is checked and
        // stored untrimmed.
        if (field.size > 0 && text.toUcs4().size() > field.size)
            refuse(labelOf(field), QStringLiteral("допустим текст не длиннее %1 символов").arg(field.size), text);
        if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; }))
            refuse(labelOf(field), QStringLiteral("управляющие символы в тексте недопустимы"),
                   QString(text).replace(QRegularExpression(QStringLiteral("\\p{Cc}")), QStringLiteral("?")));
        // An empty text is stored as an empty string and not as null.
        return text.toStdString();
    default:
        // The table converts what it can and refuses the rest.
        return text.toStdString();
    }
}

void TableSource::setText(int field, const QString& text)
{
    // The computed column has no stored value to write, so any edit of it is refused by name.
    if (computed(field))
        throw store::StoreError(QStringLiteral("Столбец «%1» вычисляется программой и не изменяется")
                                    .arg(computedName_)
                                    .toStdString());
    // at() throws std::out_of_range for an index past the stored fields.
    const store::FieldDef& def = table_.fields().at(std::size_t(field));
    table_.setField(def.name, valueFromText(def, text));
}

int TableSource::maxLength(int field) const
{
    if (!isOpen() || field < 0 || std::size_t(field) >= table_.fields().size())
        return 0;
    const store::FieldDef& def = table_.fields()[std::size_t(field)];
    // Only text fields report a limit; other kinds, and any index outside the stored fields (the
    // computed column included), give 0.
    return def.kind == store::FieldKind::Text ? def.size : 0;
}

void TableSource::post()
{
    table_.post();
}

void TableSource::cancel()
{
    table_.cancel();
}

void TableSource::insertRow()
{
    table_.insert();
}

void TableSource::appendRow()
{
    table_.append();
}

void TableSource::deleteCurrentRow()
{
    table_.deleteCurrent();
}

int TableSource::findRow(int field, int from, int step, const QString& prefix) const
{
    // The computed column has no stored values, so it is never searched.
    if (!isOpen() || field < 0 || computed(field))
        return -1;
    // A value is found by the text the grid shows for it, in the search's case.
    const auto keyOf = [](const store::Value& value) { return toolkit::searchFold(displayText(value)).toStdString(); };
    // A text is shown as stored, so its key is its characters' keys in turn.
    const auto spellings = [](std::string_view character) {
        std::vector<std::string> all;
        for (const QString& spelling :
             toolkit::searchSpellings(QString::fromUtf8(character.data(), qsizetype(character.size()))))
            all.push_back(spelling.toStdString());
        return all;
    };
    const std::string& name = table_.fields().at(std::size_t(field)).name;
    return int(table_.findRow(name, from, step, prefix.toStdString(), keyOf, spellings));
}

}  // namespace binding
