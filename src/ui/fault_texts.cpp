#include "ui/fault_texts.h"

#include "toolkit/program_log.h"

namespace ui {

using Cause = store::StoreError::Cause;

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
    return QStringLiteral("Таблица результатов сейчас недоступна. Результат сохранён на этом компьютере и будет "
                          "записан, когда она станет доступна.");
}

QString cannotStartText(const store::StoreError& error)
{
    if (error.cause() == Cause::Unreachable)
        return QStringLiteral("Нет связи с сервером базы данных, а вопросов опросника на этом компьютере ещё нет: "
                              "обследование начать нельзя.");
    return QStringLiteral("Обследование начать нельзя: %1.").arg(QString::fromUtf8(error.what()));
}

QString operatorErrorText(const std::exception& error)
{
    toolkit::logDetail(QString::fromUtf8(error.what()));
    const auto* failure = dynamic_cast<const store::StoreError*>(&error);
    if (failure && failure->cause() == Cause::Unreachable)
        return QStringLiteral("Нет связи с сервером базы данных: показано то, что было прочитано раньше, изменения "
                              "сейчас не сохраняются. Повторите, когда связь восстановится.");
    if (failure && failure->cause() == Cause::Busy)
        return QStringLiteral("Таблицу сейчас меняет другое рабочее место или другая программа: изменения не "
                              "сохранены. Повторите немного позже.");
    return QString::fromUtf8(error.what());
}

}  // namespace ui
