#pragma once
// The question window: shows the current item of the questionnaire table and
// hands each answer to the examination run; after the last item it shows the
// scale scores and hands over to the results summary window. The subject
// answers with the "Да"/"Нет" buttons or with the keys marked «Д» and «Н»
// (L and Y on the Latin layout), or 1 and 2.

#include <QWidget>

namespace exam {
class Examination;
}

class QKeyEvent;
class QPlainTextEdit;

namespace toolkit {
class EarlyClickGuard;
class FlatButton;
}

class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // The examination run whose items the window shows and answers.
    void setExamination(exam::Examination& examination) { run_ = &examination; }
    // Goes on with an examination continued after an interruption: from its
    // next unanswered item, or straight to its scores when all were answered.
    void continueExamination();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showCurrentItem();

    void FormShow();
    void FormClose();
    // An answer key clicks its button; true when the key is one of them.
    bool FormKeyDown(const QKeyEvent* event);
    void SpeedButton1Click();
    void SpeedButton2Click();
    void ScoreAnswer(bool yes);
    void ShowScores();
    void AbandonChangedQuestionnaire();

    QPlainTextEdit* DBMemo1 = nullptr;
    toolkit::FlatButton* SpeedButton1 = nullptr;
    toolkit::FlatButton* SpeedButton2 = nullptr;
    // The second click of a double-click never answers an item the subject
    // has not seen; nor does a key pressed as early, or a key held down.
    toolkit::EarlyClickGuard* answerGuard_ = nullptr;
    exam::Examination* run_ = nullptr;
};

extern TForm2* Form2;
