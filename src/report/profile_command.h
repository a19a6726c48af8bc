#pragma once
// The profile of a result shown in the report preview, from the journal.

class QWidget;

namespace store {
class Table;
}

namespace report {

// Builds the profile page of the results table's current row (with the
// progress window) and shows it in the modal preview, printing where the
// result report prints. Failures reach the operator as "Профиль не
// построен: ...".
void previewProfile(store::Table& results, QWidget* parent = nullptr);

}  // namespace report
