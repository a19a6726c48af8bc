// The platform module on the system it was built for: the durable replace
// whatever step fails, a file's identity through its other names, owner-only
// files, Cyrillic paths and the errors' Russian words. A test that holds on
// one system only says so in its name (Posix, Windows).
#include "base/platform/files.h"
#include "base/platform/system.h"
#include "base/system_error.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#include <aclapi.h>
#endif

namespace {

namespace fs = std::filesystem;
using platform::detail::ReplaceStep;
using testsupport::TempDir;

std::string contentOf(const std::string& path)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(fs::u8path(path), std::ios::binary) << content;
}

// The new content in two pieces, as a report is written.
int writeNew(const platform::Put& put)
{
    if (const int error = put("новый "))
        return error;
    return put("отчёт");
}

TEST(Platform, DurableReplaceLeavesTheOldOrTheNewFileWhicheverStepFails)
{
    const TempDir dir;
    const std::string target = dir.file("отчёт.txt");
    writeFile(target, "прежний отчёт");
    for (const ReplaceStep step :
         {ReplaceStep::Create, ReplaceStep::Write, ReplaceStep::Flush, ReplaceStep::Close, ReplaceStep::Rename}) {
        const platform::detail::ReplaceFailure failure(step, ENOSPC);
        EXPECT_EQ(platform::replaceDurably(target, writeNew), ENOSPC) << int(step);
        EXPECT_EQ(contentOf(target), "прежний отчёт") << int(step);
        EXPECT_EQ(testsupport::filesIn(dir.path()), std::vector<std::string>{"отчёт.txt"}) << int(step);
    }
    // A writer that gives up by an exception: it goes on, and so does the old file.
    EXPECT_THROW(platform::replaceDurably(target, [](const platform::Put& put) -> int {
                     put("начало");
                     throw std::runtime_error("прервано");
                 }),
                 std::runtime_error);
    EXPECT_EQ(contentOf(target), "прежний отчёт");
    EXPECT_EQ(testsupport::filesIn(dir.path()), std::vector<std::string>{"отчёт.txt"});

    EXPECT_EQ(platform::replaceDurably(target, writeNew), 0);
    EXPECT_EQ(contentOf(target), "новый отчёт");
    EXPECT_EQ(platform::replaceDurably(dir.file("новый.txt"), writeNew), 0);
    EXPECT_EQ(contentOf(dir.file("новый.txt")), "новый отчёт");
    EXPECT_EQ(testsupport::filesIn(dir.path()), (std::vector<std::string>{"новый.txt", "отчёт.txt"}));
}

TEST(Platform, IdentityIsTheFilesWhateverNameLeadsThere)
{
    const TempDir dir;
    const std::string table = dir.file("Result.db");
    writeFile(table, "таблица");
    writeFile(dir.file("копия.db"), "таблица");
    ASSERT_EQ(platform::hardLink(table, dir.file("вторая ссылка.db")), 0);

    platform::FileStatus original, link, copy;
    ASSERT_EQ(platform::statusOf(table, original), 0);
    ASSERT_EQ(platform::statusOf(dir.file("вторая ссылка.db"), link), 0);
    ASSERT_EQ(platform::statusOf(dir.file("копия.db"), copy), 0);
    EXPECT_EQ(link.id, original.id);
    EXPECT_NE(copy.id, original.id);
    EXPECT_EQ(original.links, 2u);
    EXPECT_EQ(copy.links, 1u);
    EXPECT_EQ(original.kind, platform::FileKind::Regular);
    EXPECT_EQ(original.size, 14u);   // "таблица": seven letters of two bytes

    // A second name never replaces a file, and nothing is renamed onto one without being asked.
    EXPECT_EQ(platform::hardLink(table, dir.file("копия.db")), EEXIST);
    EXPECT_EQ(platform::renameNoReplace(dir.file("копия.db"), table), EEXIST);
    EXPECT_EQ(contentOf(table), "таблица");
}

TEST(Platform, FilesAndFoldersOnACyrillicPathAndErrorsInRussian)
{
    const TempDir dir;
    const std::string folder = dir.file("Данные Иванова");
    ASSERT_EQ(platform::createPrivateDirectory(folder), 0);
    EXPECT_EQ(platform::createNewFile(folder + "/Журнал.db"), 0);
    EXPECT_EQ(platform::createNewFile(folder + "/Журнал.db"), EEXIST);
    EXPECT_TRUE(fs::is_regular_file(fs::u8path(folder + "/Журнал.db")));

    platform::FileStatus status;
    EXPECT_EQ(platform::statusOf(folder, status), 0);
    EXPECT_EQ(status.kind, platform::FileKind::Directory);
    const int missing = platform::statusOf(folder + "/Нет такого.db", status);
    EXPECT_EQ(base::systemErrorText(missing), "файл или каталог не существует");
    EXPECT_EQ(platform::removeFile(folder + "/Журнал.db"), 0);
    EXPECT_EQ(platform::removeDirectory(folder), 0);
    EXPECT_FALSE(fs::exists(fs::u8path(folder)));

    EXPECT_FALSE(platform::processGone(platform::processId()));
    EXPECT_NE(platform::userAtHost().find('@'), std::string::npos);
}

#ifdef _WIN32
TEST(Platform, TheUsersDataFolderIsTheRoamingApplicationDataOnWindows)
{
    wchar_t kept[32768] = {};
    const bool hadOne = GetEnvironmentVariableW(L"APPDATA", kept, 32768) > 0;
    SetEnvironmentVariableW(L"APPDATA", L"C:\\Users\\Иванов\\AppData\\Roaming");
    EXPECT_EQ(platform::userDataRoot(), "C:\\Users\\Иванов\\AppData\\Roaming");
    // Without the variable, the folder the system knows as such.
    SetEnvironmentVariableW(L"APPDATA", nullptr);
    EXPECT_NE(platform::userDataRoot().find("AppData"), std::string::npos) << platform::userDataRoot();
    SetEnvironmentVariableW(L"APPDATA", hadOne ? kept : nullptr);
}

// Owner-only on Windows: an access list of one entry, the current user's,
// that inherits nothing from the folder.
TEST(Platform, NewFilesAndFoldersAreTheOwnersAloneOnWindows)
{
    const TempDir dir;
    ASSERT_EQ(platform::replaceDurably(dir.file("отчёт.txt"), writeNew), 0);
    ASSERT_EQ(platform::createNewFile(dir.file("Result.db")), 0);
    ASSERT_EQ(platform::createPrivateDirectory(dir.file("Данные")), 0);
    platform::File file(dir.file("Result.db"), platform::OpenFor::Finishing);
    EXPECT_EQ(file.restrictToOwner(), 0);
    file.close();
    // Wine keeps a file's access list only where the file system holds it
    // (extended attributes); elsewhere it answers one made from the mode bits.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        GTEST_SKIP() << "under Wine: the access lists are for Windows to check";
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    alignas(8) unsigned char user[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
    DWORD size = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, sizeof user, &size));
    CloseHandle(token);
    for (const char* name : {"отчёт.txt", "Result.db", "Данные"}) {
        PACL acl = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        ASSERT_EQ(GetNamedSecurityInfoW(fs::u8path(dir.file(name)).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                        nullptr, nullptr, &acl, nullptr, &descriptor),
                  DWORD(ERROR_SUCCESS)) << name;
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        GetSecurityDescriptorControl(descriptor, &control, &revision);
        EXPECT_TRUE(control & SE_DACL_PROTECTED) << name;
        ASSERT_TRUE(acl) << name;
        EXPECT_EQ(acl->AceCount, 1) << name;
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(acl, 0, &ace)) << name;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << name;
        EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), reinterpret_cast<TOKEN_USER*>(user)->User.Sid))
            << name;
        LocalFree(descriptor);
    }
}
#else
TEST(Platform, TheUsersDataFolderFollowsXdgOnPosix)
{
    const std::string kept = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    const std::string home = std::getenv("HOME");
    setenv("XDG_DATA_HOME", "/srv/данные/Иванов", 1);
    EXPECT_EQ(platform::userDataRoot(), "/srv/данные/Иванов");
    setenv("XDG_DATA_HOME", "относительный/путь", 1);   // not absolute: not taken
    EXPECT_EQ(platform::userDataRoot(), home + "/.local/share");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::userDataRoot(), home + "/.local/share");
    if (!kept.empty())
        setenv("XDG_DATA_HOME", kept.c_str(), 1);
}

TEST(Platform, NewFilesAndFoldersAreTheOwnersAloneOnPosix)
{
    const TempDir dir;
    const auto ownerFile = fs::perms::owner_read | fs::perms::owner_write;
    ASSERT_EQ(platform::replaceDurably(dir.file("отчёт.txt"), writeNew), 0);
    EXPECT_EQ(fs::status(dir.file("отчёт.txt")).permissions(), ownerFile);
    ASSERT_EQ(platform::createNewFile(dir.file("Result.db")), 0);
    EXPECT_EQ(fs::status(dir.file("Result.db")).permissions(), ownerFile);
    ASSERT_EQ(platform::createPrivateDirectory(dir.file("Данные")), 0);
    EXPECT_EQ(fs::status(dir.file("Данные")).permissions(), fs::perms::owner_all);
}
#endif

#ifdef _WIN32
// A report open in another program (that shares nothing, as office programs
// do): the new one is not written, and the old one stays whole.
TEST(Platform, AReplaceOntoAFileOpenElsewhereFailsAndLeavesItWholeOnWindows)
{
    const TempDir dir;
    const std::string target = dir.file("отчёт.pdf");
    writeFile(target, "прежний отчёт");
    const HANDLE held = CreateFileW(fs::u8path(target).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const int error = platform::replaceDurably(target, writeNew);
    CloseHandle(held);
    EXPECT_TRUE(error == EBUSY || error == EACCES) << error;
    EXPECT_EQ(contentOf(target), "прежний отчёт");
    EXPECT_EQ(testsupport::filesIn(dir.path()), std::vector<std::string>{"отчёт.pdf"});
}
#endif

}  // namespace
