#pragma once
// What the Windows implementations of files.h and system.h share: UTF-8 and
// UTF-16, Windows' error codes as errno numbers, owner-only rights. Used by
// the *_windows.cpp files alone.

#include <string>

namespace platform::win32 {

// UTF-8 to the UTF-16 every Windows call takes, and back. No ANSI code page anywhere.
std::wstring wide(const std::string& text);
std::string narrow(const std::wstring& text);

// Windows' error code as an errno number where the C library has one; any
// other as kCodeBase + code, which systemMessage says in the system's words.
constexpr int kCodeBase = 0x20000000;
int errorNumber(unsigned long code);
int lastError();   // errorNumber(GetLastError())

// A security descriptor giving the current user alone full rights, its
// access list protected from inheriting anything, as SECURITY_ATTRIBUTES
// want it. Null when it cannot be made: what is created then has the rights
// its folder passes on (in the user's profile, the user's own).
class OwnerOnly {
public:
    OwnerOnly();
    ~OwnerOnly();
    OwnerOnly(const OwnerOnly&) = delete;
    OwnerOnly& operator=(const OwnerOnly&) = delete;
    void* attributes();       // SECURITY_ATTRIBUTES*
    void* accessList() const;  // ACL*, for SetSecurityInfo

private:
    void* memory_ = nullptr;   // the user's SID, the ACL, the descriptor and the attributes
};

}  // namespace platform::win32
