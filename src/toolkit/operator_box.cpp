/*
 * Provides the modal boxes behind OperatorBox and the settings they share: a box installed in
 * place of the real one, the caption and the error wording. guarded connects event handlers to
 * them, catching whatever a handler throws and showing it through the box in force.
 */
#include "toolkit/operator_box.h"

#include "toolkit/window_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>

namespace toolkit {
namespace {

// A null caption means none was set, and boxCaption then uses the application name.
QString caption_;

std::function<QString(const std::exception&)>& errorWording()
{
    // Empty until setErrorWording installs a wording.
    static std::function<QString(const std::exception&)> wording;
    return wording;
}

// The buttons carry their captions only, whatever pictures the style would
// give them; the box stands in the middle of the screen, as the windows do.
int run(QMessageBox& box)
{
    for (QAbstractButton* button : box.buttons())
        button->setIcon(QIcon());
    keepCentred(&box);
    return box.exec();
}

class RealOperatorBox : public OperatorBox {
public:
    void message(const QString& text) override
    {
        QMessageBox box(QMessageBox::NoIcon, boxCaption(), text, QMessageBox::Ok);
        run(box);
    }
    void error(const QString& text) override
    {
        QMessageBox box(QMessageBox::Critical, boxCaption(), errorBoxText(text), QMessageBox::Ok);
        run(box);
    }
    bool confirm(const QString& text) override
    {
        QMessageBox box(QMessageBox::Question, boxCaption(), text, QMessageBox::Ok | QMessageBox::Cancel);
        // The question's own buttons, not the translated standard ones.
        box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
        return run(box) == QMessageBox::Ok;
    }
    bool ask(const QString& text) override
    {
        QMessageBox box(QMessageBox::Question, boxCaption(), text, QMessageBox::Yes | QMessageBox::No);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("Да"));
        box.button(QMessageBox::No)->setText(QStringLiteral("Нет"));
        // The affirmative answer is the default, so Enter gives it.
        box.setDefaultButton(QMessageBox::Yes);
        return run(box) == QMessageBox::Yes;
    }
};

// Not owned; nullptr selects the built-in box.
OperatorBox* installed = nullptr;

}  // namespace

OperatorBox& operatorBox()
{
    static RealOperatorBox real;
    return installed ? *installed : real;
}

void setOperatorBox(OperatorBox* box) { installed = box; }

void setBoxCaption(const QString& caption) { caption_ = caption; }

QString boxCaption()
{
    // Only a null caption falls back; an empty caption set on purpose is used as it is.
    return caption_.isNull() ? QApplication::applicationName() : caption_;
}

QString errorBoxText(const QString& message)
{
    // Characters compare by code: 'Disk full' becomes 'Disk full.', while a text ending in '.',
    // '!' or ')' stays as it is, since those codes are at or below the full stop's.
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void setErrorWording(std::function<QString(const std::exception&)> wording)
{
    errorWording() = std::move(wording);
}

QString operatorText(const std::exception& error)
{
    // Without an installed wording the exception's what() text is shown, read as UTF-8.
    return errorWording() ? errorWording()(error) : QString::fromUtf8(error.what());
}

void guarded(const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        // std::exception is caught first so its own text can be worded; anything else that is
        // thrown gets a fixed message.
        operatorBox().error(operatorText(e));
    } catch (...) {
        operatorBox().error(QStringLiteral("Неизвестная ошибка"));
    }
}

}  // namespace toolkit
