#pragma once
// Printing built pages on a printer.

#include "toolkit/report_model.h"

class QPrinter;

namespace toolkit {

// The pages in the printer's page range, as built (the printer's own page
// metrics do not change the layout). Raises std::runtime_error when printing
// cannot start.
void printReport(const BuiltReport& report, QPrinter& printer);

}  // namespace toolkit
