/*
 * Turns table failures and interrupted examinations into the one Russian sentence the operator is
 * shown. `resultOutcomeText` lets the outcome kind decide whether anything is said at all, and the
 * store error's cause (Unreachable, Busy, Other) picks the wording. `operatorErrorText` logs the
 * error's own text before choosing, so the detail survives the plain sentence. The four resume
 * texts share the name-and-date format built by `examName`.
 */
#include "ui/fault_texts.h"

#include "toolkit/program_log.h"

#include <QDate>

#include <algorithm>

namespace ui {

using Cause = store::StoreError::Cause;

// Nothing and Stored give an empty string and Lost a fixed sentence; only Kept goes on to the
// cause switch.
QString resultOutcomeText(const exam::StoreOutcome& outcome)
{
    switch (outcome.kind) {
    case exam::StoreOutcome::Nothing:
    case exam::StoreOutcome::Stored:
        return {};
    case exam::StoreOutcome::Lost:
        return QStringLiteral("Результат не удалось ни записать в таблицу результатов, ни сохранить на этом "
                              "компьютере: перепишите оценки с экрана.");
    case exam::StoreOutcome::Kept:
        break;
    }
    switch (outcome.cause) {
    case Cause::Unreachable:
        return QStringLiteral("Нет связи с сервером базы данных. Результат сохранён на этом компьютере и будет "
                              "записан, когда связь восстановится.");
    case Cause::Busy:
        return QStringLiteral("Таблица результатов занята другой программой. Результат сохранён на этом компьютере "
                              "и будет записан, когда она освободится.");
    case Cause::Other:
        break;
    }
    // Reached for Cause::Other and for any cause value the switch does not list.
    return QStringLiteral("Таблица результатов сейчас недоступна. Результат сохранён на этом компьютере и будет "
                          "записан, когда она станет доступна.");
}

// Only Unreachable gets its own sentence, since then no questions are stored locally; every other
// cause inserts the error's own text.
QString cannotStartText(const store::StoreError& error)
{
    if (error.cause() == Cause::Unreachable)
        return QStringLiteral("Нет связи с сервером базы данных, а вопросов опросника на этом компьютере ещё нет: "
                              "обследование начать нельзя.");
    return QStringLiteral("Обследование начать нельзя: %1.").arg(QString::fromUtf8(error.what()));
}

// Every error is logged first, whichever sentence is returned.
QString operatorErrorText(const std::exception& error)
{
    toolkit::logDetail(QString::fromUtf8(error.what()));
    // `dynamic_cast` yields null for exceptions that are not StoreError; those fall through to
    // their own `what()` text.
    const auto* failure = dynamic_cast<const store::StoreError*>(&error);
    if (failure && failure->cause() == Cause::Unreachable)
        return QStringLiteral("Нет связи с сервером базы данных: показано то, что было прочитано раньше, изменения "
                              "сейчас не сохраняются. Повторите, когда связь восстановится.");
    if (failure && failure->cause() == Cause::Busy)
        return QStringLiteral("Таблицу сейчас меняет другое рабочее место или другая программа: изменения не "
                              "сохранены. Повторите немного позже.");
    return QString::fromUtf8(error.what());
}

namespace {

// "Иванов П. С. от 13.12.2026".
QString examName(const store::ExamRecord& exam)
{
    // Surname, then the initial of the first name and of the patronymic, each skipped when blank:
    // surname "Иванов", first name "пётр", empty patronymic gives "Иванов П.", followed by " от "
    // and the date as dd.MM.yyyy.
    QString name = QString::fromStdString(exam.surname).trimmed();
    for (const std::string& part : {exam.firstName, exam.patronymic})
        if (const QString text = QString::fromStdString(part).trimmed(); !text.isEmpty())
            name += QLatin1Char(' ') + text.left(1).toUpper() + QLatin1Char('.');
    return name + QStringLiteral(" от ") + QDate(exam.date.year, exam.date.month, exam.date.day).toString(QStringLiteral("dd.MM.yyyy"));
}

}  // namespace

QString resumeQuestion(const store::ExamRecord& exam)
{
    // `answered + 1` is the item on screen, capped at `items`: 56 answered of 114 shows 57; 114 of
    // 114 shows 114.
    const int onScreen = std::min(exam.answered + 1, exam.items);
    return QStringLiteral("Обследование %1 прервано на вопросе %2 из %3. Продолжить?")
        .arg(examName(exam))
        .arg(onScreen)
        .arg(exam.items);
}

QString resumeRefusedText(const store::ExamRecord& exam)
{
    return QStringLiteral("Обследование %1 продолжить нельзя: вопросы опросника изменились после его начала. "
                          "Оно сохранено как прерванное и не оценивается.")
        .arg(examName(exam));
}

QString resumeImpossibleText(const store::ExamRecord& exam)
{
    return QStringLiteral("Обследование %1 сейчас продолжить нельзя: вопросы опросника не удаётся прочитать. "
                          "Оно будет предложено снова при следующем запуске программы.")
        .arg(examName(exam));
}

QString resumeStoredText(const store::ExamRecord& exam)
{
    return QStringLiteral("Обследование %1 было завершено, его результат уже сохранён.").arg(examName(exam));
}

}  // namespace ui
