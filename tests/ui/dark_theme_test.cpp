// A dark desktop theme set from outside: the windows keep their light look,
// and the item text, the scores and the selected journal cell stay legible
// (measured on the pixels of the rendered windows).
#include "shell_fixture.h"

#include "toolkit/grid_view.h"
#include "toolkit/grid_widget.h"
#include "ui/unit2.h"
#include "ui/unit3.h"
#include "ui/unit4.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QPlainTextEdit>

#include <cmath>

using namespace uitest;

namespace {

double luminance(QRgb rgb)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) + 0.0722 * channel(qBlue(rgb));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a widget's text against its ground: the most frequent
// pixel is the ground, the pixel that differs from it most is the text.
double textContrast(QWidget* widget)
{
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QMap<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb ground = counts.firstKey();
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(ground))
            ground = it.key();
    double best = 1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(ground, it.key()));
    return best;
}

QPalette darkPalette()
{
    QPalette p(QColor(224, 224, 224), QColor(45, 45, 45));
    p.setColor(QPalette::Base, QColor(30, 30, 30));
    p.setColor(QPalette::Text, QColor(224, 224, 224));
    p.setColor(QPalette::WindowText, QColor(224, 224, 224));
    p.setColor(QPalette::Highlight, QColor(80, 120, 200));
    p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    return p;
}

class DarkThemeTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        QApplication::setPalette(darkPalette());
    }
    void TearDown() override
    {
        ShellTest::TearDown();
        QApplication::setPalette(saved_);
    }

private:
    QPalette saved_ = QApplication::palette();
};

}  // namespace

TEST_F(DarkThemeTest, TheItemTheScoresAndTheSelectionStayLegible)
{
    data.createAll({{24, "Утверждение о себе"}});
    startProgram();
    typeName(QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("Иванович"));
    click("MainForm", "SpeedButton1");
    ASSERT_TRUE(Form2->isVisible());
    EXPECT_GE(textContrast(Form2->findChild<QPlainTextEdit*>(QStringLiteral("DBMemo1"))->viewport()), 4.5);

    answer(true);
    ASSERT_TRUE(Form3->isVisible());
    EXPECT_EQ(Form3->valueLabels[2]->text(), QStringLiteral("3"));
    for (QLabel* score : Form3->valueLabels)
        EXPECT_GE(textContrast(score), 4.5) << score->objectName().toStdString();

    const QPalette grid = fmResult->grResult->view()->palette();
    EXPECT_GE(contrast(grid.color(QPalette::Highlight).rgb(), grid.color(QPalette::HighlightedText).rgb()), 4.5);
}
