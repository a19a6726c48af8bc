#pragma once
// What the windows work on: the connection, the three tables and the
// examination run, which the registration window owns, and the subject and
// date it registers. Each window is handed the part it uses when it is
// created; the process-wide window references are how windows are shown,
// never how a window finds its data.

#include "exam/examination.h"
#include "store/table/table.h"

#include <functional>

namespace ui {

// The subject and test date on the registration window when asked.
struct Registration {
    exam::Subject subject;
    store::Date date;
};

struct Session {
    store::Database& base;
    store::Table& subjects;
    store::Table& items;
    store::Table& results;
    exam::Examination& examination;
    std::function<Registration()> registration;
    // The start-up could not open the tables, and the operator was told.
    std::function<bool()> startupFailed;
};

}  // namespace ui
