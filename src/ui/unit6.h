#pragma once
// The patient list window: the registered subjects in a grid bound to the
// registration window's subjects table, where the operator picks a subject and
// keeps the register. Esc anywhere in the window closes it; Enter on a row
// picks that subject. Closing never stores a cell still being typed in.

#include "ui/grid_dialog.h"

// Shown modally; closing hides it. The grid's current row is the subjects
// table's, so it stays where it was left from one opening to the next.
class TForm6 : public GridDialog {
    Q_OBJECT
public:
    explicit TForm6(QWidget* parent = nullptr);

    // The subjects table the grid shows (nullptr: an empty grid).
    void setTable(store::Table* table);

    toolkit::DataGrid* DBGrid1;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    // Sees every key pressed in the window before its controls do; true when
    // the key is the window's alone.
    bool FormKeyPress(const QKeyEvent* event);
    void closeAfterEsc();
    // The grid's open cell editor, or nullptr.
    QWidget* openCellEditor() const;
    // Drops the text typed in an open cell editor, as Esc in the editor does.
    void abandonCellEdit();

    bool escPending_ = false;
};

extern TForm6* Form6;
