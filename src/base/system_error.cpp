/*
 * Turns errno values and file kinds into Russian texts for the operator, and tells which errors
 * come from the directory rather than the file. systemErrorText first looks in its own table,
 * where several errno values can share one text. Any other value goes to platform::systemMessage,
 * and only when that is empty does a generic text with the number stand in. notRegularFileText is
 * empty only for a regular file, and isDirectoryError is a plain membership test.
 */
#include "base/system_error.h"

#include <cerrno>

namespace base {

std::string systemErrorText(int errorNumber)
{
    switch (errorNumber) {
    case ENOENT: return "файл или каталог не существует";
    case ENOTDIR: return "часть пути не является каталогом";
    case EISDIR: return "это каталог, а не файл";
    case EACCES:
    case EPERM: return "нет прав доступа";
    case EROFS: return "файловая система доступна только для чтения";
    case ENOSPC: return "на диске нет места";
#if defined(EDQUOT)
    case EDQUOT: return "исчерпана дисковая квота пользователя";
#endif
    case EEXIST: return "файл уже существует";
    case EIO: return "ошибка ввода-вывода на устройстве";
    case EBUSY: return "файл или устройство заняты";
    case ENAMETOOLONG: return "слишком длинное имя файла";
    case ELOOP: return "слишком много символических ссылок в пути";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case EFBIG: return "файл слишком велик";
    case ENXIO:
    case ENODEV: return "устройство недоступно";
    case EPIPE: return "получатель вывода закрыл канал";
    case EBADF: return "поток закрыт";
    case EINVAL: return "недопустимая операция для этого файла";
    case EXDEV: return "файлы находятся на разных файловых системах";
    case ETXTBSY: return "файл занят выполняемой программой";
    case ENOMEM: return "не хватает памяти";
    case EINTR: return "операция прервана";
    case EAGAIN: return "ресурс временно недоступен";
    case ENOTEMPTY: return "каталог не пуст";
    default: break;
    }
    // Every value missing from the table reaches here, such as the numbers above kCodeBase on
    // Windows, so the system's own words are tried before the bare number.
    const std::string own = platform::systemMessage(errorNumber);
    return own.empty() ? "системная ошибка " + std::to_string(errorNumber) : own;
}

std::string notRegularFileText(platform::FileKind kind)
{
    switch (kind) {
    case platform::FileKind::Regular: return {};
    case platform::FileKind::Directory: return "это каталог, а не обычный файл";
    case platform::FileKind::Pipe: return "это именованный канал, а не обычный файл";
    case platform::FileKind::Device: return "это устройство, а не обычный файл";
    case platform::FileKind::Socket: return "это сокет, а не обычный файл";
    // Links and any other kind share the generic text after the switch; naming every enumerator
    // keeps the switch complete without a default.
    case platform::FileKind::Link:
    case platform::FileKind::Other: break;
    }
    return "это не обычный файл";
}

bool isDirectoryError(int errorNumber)
{
    // EROFS counts here because a read-only file system refuses the whole folder, not one file in
    // it.
    return errorNumber == ENOENT || errorNumber == ENOTDIR || errorNumber == EROFS;
}

}  // namespace base
