#pragma once
// The results journal window: every stored result in a grid bound to the
// results table, with a footer that counts them and a search by first letters.

#include "ui/grid_dialog.h"

#include <cstdint>

class QLabel;


// Shown modally; closing hides it.
class TfmResult : public GridDialog {
    Q_OBJECT
public:
    explicit TfmResult(QWidget* parent = nullptr);

    // The results table the grid shows; the registration window's tbResult
    // unless another is given (nullptr: an empty grid).
    void setTable(store::Table* table);

    toolkit::DataGrid* grResult;
    QLabel* Panel1;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    void tellWaitingResults();

    std::int64_t waitingTold_ = 0;   // results waiting on this computer when last told
};

extern TfmResult* fmResult;
