// Windows' shared pieces of the platform module: see win32.h.
#include "base/platform/win32.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <windows.h>

namespace platform::win32 {

std::wstring wide(const std::string& text)
{
    if (text.empty())
        return {};
    // The first call, with no buffer, returns the length needed in UTF-16 units, and the second
    // fills it; a 0 from a failure gives an empty string.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

std::string narrow(const std::wstring& text)
{
    if (text.empty())
        return {};
    // Same two-step count and fill as wide, with the length in UTF-8 bytes.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

int errorNumber(unsigned long code)
{
    // Codes are grouped by the errno that best names their cause; for example, sharing, lock and
    // mapped-file violations all become EBUSY.
    switch (code) {
    case ERROR_SUCCESS: return 0;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return ENOTSUP;
    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
    case ERROR_NOT_READY:
    case ERROR_DEV_NOT_EXIST: return ENODEV;
    case ERROR_CRC:
    case ERROR_IO_DEVICE: return EIO;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    case ERROR_INVALID_HANDLE: return EBADF;
    case ERROR_FILE_TOO_LARGE: return EFBIG;
    // An unmapped code keeps its low 28 bits above kCodeBase, so code 1234 becomes kCodeBase +
    // 1234 and stays apart from the small errno numbers.
    default: return kCodeBase + static_cast<int>(code & 0xFFFFFFF);
    }
}

int lastError()
{
    return errorNumber(GetLastError());
}

namespace {

// Everything OwnerOnly builds lies in one calloc'd block. One free then releases it, and the
// pointers inside, from the descriptor to acl and to the SID in user, stay valid for the object's
// whole life.
struct Descriptor {
    SECURITY_ATTRIBUTES attributes;
    SECURITY_DESCRIPTOR descriptor;
    alignas(8) unsigned char acl[256];
    alignas(8) unsigned char user[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
};

bool currentUser(Descriptor& d)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    DWORD size = 0;
    // The TOKEN_USER and the SID it points to are both written into d.user, whose size allows the
    // largest SID; size gets the length needed and is not used further.
    const bool got = GetTokenInformation(token, TokenUser, d.user, sizeof d.user, &size);
    CloseHandle(token);
    return got;
}

}  // namespace

OwnerOnly::OwnerOnly()
{
    auto* d = static_cast<Descriptor*>(std::calloc(1, sizeof(Descriptor)));
    if (!d)
        return;
    ACL* acl = reinterpret_cast<ACL*>(d->acl);
    // A lambda, because the SID pointer is valid only once currentUser has filled d->user; the &&
    // chain below reads it only after that.
    const auto user = [d] { return reinterpret_cast<TOKEN_USER*>(d->user)->User.Sid; };   // once it is read
    // Each step runs only if the one before it succeeded. The single entry gives the user
    // GENERIC_ALL and is inherited by files and subfolders. SE_DACL_PROTECTED stops entries of the
    // parent folder from being inherited.
    const bool made = currentUser(*d) && InitializeAcl(acl, sizeof d->acl, ACL_REVISION) &&
                      AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE,
                                            GENERIC_ALL, user()) &&
                      InitializeSecurityDescriptor(&d->descriptor, SECURITY_DESCRIPTOR_REVISION) &&
                      SetSecurityDescriptorDacl(&d->descriptor, TRUE, acl, FALSE) &&
                      SetSecurityDescriptorControl(&d->descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
    // On any failure memory_ stays null, so attributes() and accessList() return null.
    if (!made) {
        std::free(d);
        return;
    }
    // The last member is FALSE, so handles created with these attributes are not inherited by
    // child processes.
    d->attributes = {sizeof(SECURITY_ATTRIBUTES), &d->descriptor, FALSE};
    memory_ = d;
}

OwnerOnly::~OwnerOnly()
{
    // free does nothing with null, so an object whose constructor failed needs no check here.
    std::free(memory_);
}

void* OwnerOnly::attributes()
{
    return memory_ ? &static_cast<Descriptor*>(memory_)->attributes : nullptr;
}

void* OwnerOnly::accessList() const
{
    return memory_ ? static_cast<Descriptor*>(memory_)->acl : nullptr;
}

}  // namespace platform::win32
