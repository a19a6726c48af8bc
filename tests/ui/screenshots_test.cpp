// The pictures of the user's guide: each window as the operator sees it in one
// examination, drawn offscreen from a small data directory. They are written
// into the folder named by FPI_SCREENSHOTS, else into <build>/screenshots;
// scripts/screenshots makes docs/images with them.
#include "shell_fixture.h"

#include "ui/unit1.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui/unit4.h"
#include "ui/unit5.h"
#include "ui/unit6.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

using namespace uitest;

namespace {

// FPI_SCREENSHOTS takes precedence when set and non-empty. Otherwise pictures go under the build
// directory.
QString pictureFolder()
{
    const QString chosen = qEnvironmentVariable("FPI_SCREENSHOTS");
    // FPI_BINARY_DIR is pasted at compile time, so the fallback is fixed by the build.
    return chosen.isEmpty() ? QStringLiteral(FPI_BINARY_DIR "/screenshots") : chosen;
}

class Screenshots : public ShellTest {
protected:
    // Saves the window's client area as NAME.png; it must have the window's own size.
    void picture(QWidget* window, const char* name, QSize size)
    {
        // Activating and processing events lets the window repaint in its active state before it
        // is grabbed.
        window->activateWindow();
        QApplication::processEvents();
        const QPixmap pixels = window->grab();
        // Device-independent size divides out the pixel ratio. A window of 750 × 288 checks equal
        // on a scaled screen too.
        EXPECT_EQ(pixels.deviceIndependentSize().toSize(), size) << name;
        // mkpath also succeeds when the folder already exists, so repeated runs do not fail here.
        ASSERT_TRUE(QDir().mkpath(pictureFolder()));
        const QString path = pictureFolder() + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png");
        EXPECT_TRUE(pixels.save(path)) << path.toStdString();
    }
};

}  // namespace

TEST_F(Screenshots, OneExaminationFromRegistrationToTheJournal)
{
    data.createSubjects({{"Иванов", "Иван", "Иванович"}, {"Петрова", "Мария", "Сергеевна"},
                         {"Сидоров", "Алексей", "Николаевич"}, {"Кузнецова", "Ольга", nullptr}});
    data.createQuestionnaire({{1, "Демонстрационный вопрос № 1. Тексты вопросов поставляются с лицензионной "
                                  "копией опросника."},
                              {2, "Демонстрационный вопрос № 2."},
                              {3, "Демонстрационный вопрос № 3."}});
    data.createResults();
    // Two earlier results give the journal picture rows besides today's.
    data.exec("Result.db", "INSERT INTO Result (F, I, O, Dat, Tip1, Tip2, Tip3, Tip4, Tip5, Tip6, Tip7, Tip8, Tip9, "
                           "Tip10, Tip11, Tip12) VALUES "
                           "('Петрова', 'Мария', 'Сергеевна', '2026-11-02', 5, 4, 6, 5, 7, 3, 5, 6, 4, 5, 6, 5),"
                           "('Сидоров', 'Алексей', 'Николаевич', '2026-11-20', 3, 6, 5, 4, 5, 6, 7, 5, 5, 4, 3, 6);");
    startProgram();
    typeName(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"));
    picture(MainForm, "registration", QSize(750, 288));

    click("MainForm", "SpeedButton1");
    ASSERT_TRUE(Form2->isVisible());
    picture(Form2, "question", QSize(636, 220));
    // Three items, three answers. The third answer completes the examination and brings up the
    // summary.
    answer(true);
    answer(false);
    answer(true);
    ASSERT_TRUE(Form3->isVisible());
    picture(Form3, "summary", QSize(804, 453));

    fmResult->show();
    // The journal is checked against its own current size, so only a mismatch between grab and
    // window would fail.
    picture(fmResult, "journal", fmResult->size());
    fmResult->hide();
    FormDesc->show();
    picture(FormDesc, "explanation", QSize(552, 643));
    FormDesc->hide();
    Form6->show();
    picture(Form6, "patients", QSize(433, 452));
    Form6->hide();
}
