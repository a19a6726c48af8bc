#pragma once
// What the operator is told when the tables fail: one plain Russian sentence
// each, while the technical detail (the server, its port, the library's own
// words) goes to the program's log.

#include "exam/examination.h"

#include <QString>

#include <exception>

namespace ui {

// Of a completed result: nothing when it was stored, else one sentence by why
// the table did not take it.
QString resultOutcomeText(const exam::StoreOutcome& outcome);

// When an examination cannot start.
QString cannotStartText(const store::StoreError& error);

// An examination cut short, offered again at start-up: «Обследование Иванов
// П. С. от 13.12.2026 прервано на вопросе 57 из 114. Продолжить?», where 57 is
// the item that was on screen (the last one when all were answered).
QString resumeQuestion(const store::ExamRecord& exam);
// Why it cannot be continued: the questions changed since it began, or they
// cannot be read now.
QString resumeRefusedText(const store::ExamRecord& exam);
QString resumeImpossibleText(const store::ExamRecord& exam);
// It was cut short just after its result was stored: nothing is left to do.
QString resumeStoredText(const store::ExamRecord& exam);

// Of any other failure in an operator's window: a server out of reach and a
// table held elsewhere in plain words, every other error in its own (Russian)
// text. The detail is logged.
QString operatorErrorText(const std::exception& error);

}  // namespace ui
