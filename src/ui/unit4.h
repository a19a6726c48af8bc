#pragma once
// The results journal window: every stored result in a grid bound to the
// results table, with a footer that counts them and a search by first letters.

#include "ui/grid_dialog.h"

#include <cstdint>

namespace exam {
class Examination;
}

class QLabel;


// Shown modally; closing hides it.
class TfmResult : public GridDialog {
    Q_OBJECT
public:
    explicit TfmResult(QWidget* parent = nullptr);

    // The results table the grid shows (nullptr: an empty grid).
    void setTable(store::Table* table);
    // The examination run whose results waiting on this computer the window tells of.
    void setExamination(const exam::Examination* examination) { run_ = examination; }

    toolkit::DataGrid* grResult;
    QLabel* Panel1;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void tellWaitingResults();
    // The plausibility flags of the result numbered `nn`.
    QString flagsOf(std::int64_t nn) const;

    const exam::Examination* run_ = nullptr;
    std::int64_t waitingTold_ = 0;   // results waiting on this computer when last told
};

extern TfmResult* fmResult;
