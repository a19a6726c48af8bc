/*
 * Installs Qt's Russian translation into the application, and sets Russian as the default locale
 * only where the system names no language. The two calls are independent, and neither changes the
 * system's locale.
 */
#include "toolkit/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace toolkit {

QTranslator* installQtTranslations(QCoreApplication& app)
{
    // The program speaks Russian whatever the system's own language is.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(translator)) {
        // Whether loading or installing fails, the translator is freed, so the caller gets nullptr
        // and nothing stays installed.
        delete translator;
        return nullptr;
    }
    return translator;
}

void useRussianWhereNoLanguage()
{
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

}  // namespace toolkit
