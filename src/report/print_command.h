#pragma once
// The print command of the results summary window, and the report component
// it shows and prints the result report with.

namespace store {
class Table;
}
namespace toolkit {
class Report;
}

namespace report {

// The report component: the layout loaded once, "Fax" as preferred printer.
toolkit::Report& resultReport();

// Previews and prints the current row of the results table: filters the table
// to that row, builds the one-page report, shows the modal preview, switches
// the filter off. Failures reach the operator as "Ошибка печати".
void printCurrentResult(store::Table& results);

}  // namespace report
