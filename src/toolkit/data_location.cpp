#include "toolkit/data_location.h"

#include "base/platform/system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace toolkit {
namespace {

QString withSlash(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

}  // namespace

DataLocation chooseDataDirectory(const QString& executableDirectory, const QString& userDataRoot,
                                 const QString& program, const QString& name)
{
    const QString beside = withSlash(executableDirectory) + name;
    if (QFileInfo(beside).isDir())
        return {withSlash(beside), true};
    return {withSlash(withSlash(userDataRoot) + program + QLatin1Char('/') + name), false};
}

DataLocation locateDataDirectory(const QString& program, const QString& name)
{
    // The rule of the layers without Qt, the same for both programs whatever
    // their names (Qt's own differs on Windows: the local, not the roaming folder).
    return chooseDataDirectory(QCoreApplication::applicationDirPath(),
                               QDir::fromNativeSeparators(QString::fromStdString(platform::userDataRoot())), program,
                               name);
}

}  // namespace toolkit
