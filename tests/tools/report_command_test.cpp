// fpi-data report: the PDF's text read back, and the failure statuses.
#include "report/report_test_util.h"
#include "support/fpi_data_run.h"
#include "support/raw_sql.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace reporttest;

namespace {

// fpi-data report with the given arguments, under a Russian locale unless another is given.
fpi_data_run::Run fpiData(const QStringList& args, const char* locale = "LC_ALL=ru_RU.UTF-8")
{
    // Runs the report subcommand, by default under a Russian UTF-8 locale. Callers pass another
    // LC_ALL setting to test how dates are formatted.
    fpi_data_run::Options options;
    options.environment = {locale};
    return fpi_data_run::runArgs(QStringList{QStringLiteral("report")} + args, options);
}

// Extracts the PDF text without -layout, waiting up to 30000 ms. A missing or failed pdftotext
// yields an empty string.
QString pdfText(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class ReportCommand : public ::testing::Test {
protected:
    QString data() const { return QString::fromStdString(dir.path()); }
    QString out(const QString& name) const { return scratch.filePath(name); }

    // ivanov() is row 1 and the Sidorova row is row 2. The tests ask for number 2 to get her
    // result.
    ResultsDir dir{{ivanov(), {"Сидорова", "Анна", "Петровна", {2020, 11, 30}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 9, 8, 7}}}};
    QTemporaryDir scratch;
};

}  // namespace

TEST_F(ReportCommand, WritesTheChosenResultAsSearchableText)
{
    const fpi_data_run::Run run = fpiData({data(), QStringLiteral("2"), out(QStringLiteral("отчет.pdf"))});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << "nothing but the command's own words, whatever the session lacks";
    const QString text = pdfText(out(QStringLiteral("отчет.pdf")));
    EXPECT_TRUE(text.contains(QStringLiteral("Тестируемый: Сидорова Анна Петровна"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Дата тестирования: 30.11.2020")));
    EXPECT_TRUE(text.contains(QStringLiteral("Маскулизм-феменизьм")));
    EXPECT_FALSE(text.contains(QStringLiteral("Иванов")));
    // The run must write exactly the requested file, with no temporary or side files left in
    // scratch.
    EXPECT_EQ(QDir(scratch.path()).entryList(QDir::Files), QStringList{QStringLiteral("отчет.pdf")});

    // A system that names no language gets the Russian date, a named one its own.
    for (const auto& [locale, date] : {std::pair{"LC_ALL=C", "30.11.2020"}, std::pair{"LC_ALL=POSIX", "30.11.2020"},
                                       std::pair{"LC_ALL=en_US.UTF-8", "11/30/20"}}) {
        // The C and POSIX locales name no language, so the date falls back to the Russian
        // day.month.year form. en_US.UTF-8 gives the short US form month/day/two-digit year.
        ASSERT_EQ(fpiData({data(), QStringLiteral("2"), out(QStringLiteral("c.pdf"))}, locale).status, 0) << locale;
        EXPECT_TRUE(pdfText(out(QStringLiteral("c.pdf"))).contains(QStringLiteral("Дата тестирования: ") + date))
            << locale << pdfText(out(QStringLiteral("c.pdf"))).toStdString();
    }
}

TEST_F(ReportCommand, DamagedValuesArePrintedAsStoredAndNamed)
{
    // The fixture's table is closed before raw SQL changes the file underneath it.
    dir.table().close();
    // Result 2 is damaged in three ways: a score outside 1-9, a Dat that is not a date, and a
    // control character (char 7) inside O.
    runSql(dir.path() + "/Result.db", "UPDATE Result SET Tip4 = 99, Dat = 'garbage', O = 'П' || char(7) WHERE NN = 2");
    const QString target = out(QStringLiteral("r.pdf"));
    const fpi_data_run::Run run = fpiData({data(), QStringLiteral("2"), target});
    // Status 3 means the report was still written with the values as stored, and each damaged
    // field was named on its own line, in the order O, Dat, Tip4.
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.err, "Результат NN 2, поле «O»: в тексте управляющие символы; записано как хранится.\n"
                       "Результат NN 2, поле «Dat»: хранится не дата; записано как хранится.\n"
                       "Результат NN 2, поле «Tip4»: хранится 99, а допустимы числа от 1 до 9; записано как хранится.\n");
    EXPECT_TRUE(pdfText(target).contains(QStringLiteral("Сидорова")));
    // Result 1 was not touched, so the same directory gives status 0. The damage status depends on
    // the chosen result only.
    EXPECT_EQ(fpiData({data(), QStringLiteral("1"), target}).status, 0) << "the sound result says nothing";
}

TEST_F(ReportCommand, FailuresLeaveNoFileBehind)
{
    const QString target = out(QStringLiteral("r.pdf"));
    EXPECT_EQ(fpiData({data(), QStringLiteral("99"), target}).status, 1);
    EXPECT_EQ(fpiData({data(), QStringLiteral("1x"), target}).status, 1);
    // A number beyond 2147483647 (the largest 32-bit signed value) is refused with status 1, and
    // the message quotes both the given number and that limit.
    const fpi_data_run::Run tooLarge = fpiData({data(), QStringLiteral("99999999999999999999"), target});
    EXPECT_EQ(tooLarge.status, 1);
    EXPECT_EQ(tooLarge.err, "Номер результата слишком велик: 99999999999999999999 (наибольший возможный номер "
                            "2147483647)\n");
    // A data directory that does not exist and a missing output argument also give status 1.
    EXPECT_EQ(fpiData({out(QStringLiteral("нет")), QStringLiteral("1"), target}).status, 1);
    EXPECT_EQ(fpiData({data(), QStringLiteral("1")}).status, 1);
    EXPECT_TRUE(QDir(scratch.path()).isEmpty());

    // The output's parent folder does not exist, so writing fails with status 2, which is kept
    // apart from the status 1 of a bad request.
    const fpi_data_run::Run unwritable = fpiData({data(), QStringLiteral("1"), out(QStringLiteral("нет/r.pdf"))});
    EXPECT_EQ(unwritable.status, 2);
    EXPECT_FALSE(unwritable.err.empty());
}

TEST_F(ReportCommand, AFailedRunKeepsTheEarlierFile)
{
    // A file written beforehand must survive a run that fails because result 5 does not exist: the
    // failed run neither truncates it nor replaces it.
    const QString target = out(QStringLiteral("r.pdf"));
    QFile earlier(target);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("прежний");
    earlier.close();
    EXPECT_EQ(fpiData({data(), QStringLiteral("5"), target}).status, 1);
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(earlier.readAll()), QStringLiteral("прежний"));
}
