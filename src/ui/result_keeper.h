#pragma once
// Keeps every completed result through every fault, as the operator sees it:
// the one plain sentence about a result that the table did not take, the
// tables opened again after a start-up that could not open them, the results
// waiting on this computer delivered in the background, and what is said of
// them at the end of the program. Nothing of it ever runs or speaks while an
// examination is under way: the subject sees no box.

#include "ui/session.h"

#include <QObject>
#include <QString>

class QTimer;

namespace ui {

class ResultKeeper : public QObject {
    Q_OBJECT
public:
    ResultKeeper(const Session& session, QObject* parent);

    // One pass, between examinations and while no other window is open over
    // the registration or the summary window: the tables that are not open
    // are opened again, the waiting results delivered, and the operator told
    // of the ones delivered.
    void pass();
    // At the end of the program: a correction of the journal or the patient
    // list that could not be stored is tried once more and, failing again,
    // shown for what it is to be written down; the waiting results are
    // delivered if they can be, and the operator is told in one sentence how
    // many still wait.
    void atExit();

private:
    bool reopenTables();
    void tellDelivered(int delivered);
    void scheduleNext(bool allWell);

    Session session_;
    QTimer* timer_;
    int delay_;
    QString lastProblem_;
};

}  // namespace ui
