/*
 * Builds the printable act of a personal-data erasure. body assembles its text lines from the
 * erasure's time, performer and counts, the data directory and the optional cut-off date.
 * buildErasureAct places a title and that body on a layout and renders it through the report
 * builder, with a resolver that refuses every field.
 */
#include "report/erasure_act.h"

#include "toolkit/report_build.h"

namespace report {
namespace {

toolkit::ReportFont arial(double size, bool bold)
{
    // Arial at the given size and weight; the last two style flags stay false for every text of
    // the act.
    return {QStringLiteral("Arial"), size, bold, false, false};
}

QString count(std::int64_t n)
{
    return QString::number(static_cast<qlonglong>(n));
}

QStringList body(const store::Erasure& erased, const std::string& directory, const std::optional<store::Date>& before)
{
    QStringList lines = {
        QStringLiteral("Дата и время (UTC): ") + QString::fromStdString(erased.at),
        QStringLiteral("Выполнил: ") + QString::fromStdString(erased.who),
        QStringLiteral("Каталог данных: ") + QString::fromStdString(directory),
        QStringLiteral("Основание: запрос обследуемого об уничтожении его персональных данных."),
        QString(),
        QStringLiteral("Уничтожено:"),
        QStringLiteral("    результатов обследования: ") + count(erased.results),
        QStringLiteral("    строк списка обследуемых: ") + count(erased.subjects),
        QStringLiteral("    записей журнала изменений с данными обследуемого: ") + count(erased.entries),
    };
    // The cut-off line appears only when the erasure was limited to results before a date, printed
    // in its ISO form.
    if (before)
        lines << QStringLiteral("Уничтожены только результаты, полученные до ") + QString::fromStdString(before->iso()) +
                     QStringLiteral(".");
    // The two empty strings before the signature line leave space to sign; nothing here names the
    // subject.
    lines << QString()
          << QStringLiteral("Таблицы переписаны заново, их журналы записи очищены: уничтоженные значения не "
                            "остались ни в одном байте файлов данных. В журнале изменений осталась запись о "
                            "самом уничтожении, без персональных данных.")
          << QStringLiteral("Фамилия, имя и отчество обследуемого в этом акте не приводятся.") << QString()
          << QString() << QStringLiteral("Подпись ____________________    Расшифровка ____________________");
    return lines;
}

}  // namespace

toolkit::BuiltReport buildErasureAct(const store::Erasure& erased, const std::string& directory,
                                     const std::optional<store::Date>& before)
{
    toolkit::ReportLayout layout;
    layout.texts = {
        {QStringLiteral("Title"), QRectF(28, 32, 700, 24), arial(14, true),
         {QStringLiteral("Акт об уничтожении персональных данных")}, false},
        {QStringLiteral("Body"), QRectF(28, 80, 700, 600), arial(11, false), body(erased, directory, before), false},
    };
    // The act refers to no field: a reference would be a fault of this layout.
    return *toolkit::buildReport(layout, [](const QString&, const QString& field) -> QString {
        // Throwing rather than returning an empty text makes any field reference in the layout
        // fail the build instead of printing a blank.
        throw std::runtime_error("Поле «" + field.toStdString() + "» в акте не предусмотрено");
    });
}

}  // namespace report
