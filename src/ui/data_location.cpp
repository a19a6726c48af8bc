/*
 * Makes the data directory on the program's first start and says what happened. An existing path,
 * a path beside the executable or a symbolic link is left as it is. Otherwise the template
 * directory must hold every table file before anything is made. Then the parent folder is made,
 * owner-only when new, and `store::backupDirectory` is given the template and the new directory.
 * The result carries the path, a notice for the operator (empty when nothing was made) and whether
 * making failed. The overload without arguments finds the location through
 * `toolkit::locateDataDirectory` and the template relative to the executable.
 */
#include "ui/data_location.h"

#include "store/directory/backup.h"
#include "store/directory/data_directory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace ui {
namespace {

// Strips trailing slashes but keeps a lone "/": "/home/u/Data//" becomes "/home/u/Data", so
// QFileInfo names the directory itself and `absolutePath` gives its parent.
QString withoutSlash(QString path)
{
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// True only when every name from `store::tableFileNames` exists as a regular file in `directory`;
// a missing template is caught before any folder is made.
bool isTemplate(const QString& directory)
{
    for (const std::string& file : store::tableFileNames())
        if (!QFileInfo(directory + QLatin1Char('/') + QString::fromStdString(file)).isFile())
            return false;
    return true;
}

// The folder holding the data directory; made owner-only when it is new, as it
// will hold personal data.
bool makeParent(const QString& parent)
{
    if (QFileInfo(parent).isDir())
        return true;
    // `mkpath` makes the missing ancestors with default permissions; only the folder itself gets
    // the owner-only mode.
    QDir root;
    return root.mkpath(QFileInfo(parent).absolutePath()) &&
           root.mkdir(parent, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString firstStartNotice(const QString& directory)
{
    return QStringLiteral(
               "Создан каталог данных:\n%1\n\n"
               "В нём хранятся обследуемые, вопросы и результаты.\n"
               "Вопросы пока демонстрационные. Лицензионные тексты\n"
               "вопросов загружает администратор компьютера одной командой\n"
               "(«Руководство администратора», «Лицензионные тексты вопросов»):\n\n"
               "fpi-data import-items \"%1\" ФАЙЛ")
        .arg(directory);
}

}  // namespace

PreparedData prepareDataDirectory(const toolkit::DataLocation& location, const QString& templateDirectory)
{
    // The untouched answer: the directory as given, no notice, not failed; returned when nothing
    // needs to be made.
    PreparedData prepared{location.directory.toStdString(), {}, false};
    const QString directory = withoutSlash(location.directory);
    // `exists` follows links and is false for a dangling one, so `isSymLink` is checked too;
    // whatever already stands at the path is never replaced.
    if (location.besideExecutable || QFileInfo::exists(directory) || QFileInfo(directory).isSymLink())
        return prepared;
    // Each failure sets `failed` and a notice naming the directory and the reason, then returns a
    // copy of `prepared`.
    const auto failure = [&](const QString& reason) {
        prepared.failed = true;
        prepared.notice = QStringLiteral("Каталог данных «%1» не создан: %2").arg(directory, reason);
        return prepared;
    };
    if (!isTemplate(templateDirectory))
        return failure(QStringLiteral("не найден образец таблиц «%1». Установите программу заново "
                                      "или создайте каталог командой\nfpi-data create \"%2\"")
                           .arg(QDir::cleanPath(templateDirectory), directory));
    const QString parent = QFileInfo(directory).absolutePath();
    if (!makeParent(parent))
        return failure(QStringLiteral("не удалось создать папку «%1».").arg(parent));
    try {
        // Any exception from the copy becomes the failure's reason, in its own words.
        store::backupDirectory(templateDirectory.toStdString(), directory.toStdString());
    } catch (const std::exception& error) {
        return failure(QString::fromUtf8(error.what()));
    }
    prepared.notice = firstStartNotice(directory);
    return prepared;
}

PreparedData prepareDataDirectory()
{
    // The template is looked for at bin/../share/fpi/Data, beside the installed executable's
    // folder.
    const QString bin = QCoreApplication::applicationDirPath();
    return prepareDataDirectory(toolkit::locateDataDirectory(QStringLiteral("fpi"), QStringLiteral("Data")),
                                bin + QStringLiteral("/../share/fpi/Data"));
}

}  // namespace ui
