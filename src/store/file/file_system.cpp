#include "store/file/file_system.h"

#include "base/platform/files.h"

#include <utility>

namespace store {
namespace {

// Linux file system numbers (linux/magic.h and the file systems' own sources),
// and the number the Windows implementation gives a network drive.
struct NetworkFileSystem {
    std::uint32_t type;
    const char* name;
};

constexpr NetworkFileSystem kNetworkFileSystems[] = {
    {0x6969, "NFS"},
    {0x517B, "SMB/CIFS"},       // the old smbfs
    {0xFF534D42, "SMB/CIFS"},   // cifs
    {0xFE534D42, "SMB/CIFS"},   // cifs mounting SMB2 and later
    {0x5346414F, "AFS"},        // OpenAFS
    {0x6B414653, "AFS"},        // kAFS
    {0x00C36400, "Ceph"},
    {0x73757245, "Coda"},
    {0x564C, "NCP"},            // NetWare
    {0x01021997, "9P"},
    {0x0BD00BD0, "Lustre"},
    {0x47504653, "GPFS"},
    {0x20030528, "OrangeFS"},
    {static_cast<std::uint32_t>(platform::kRemoteDrive), "сетевая папка Windows"},
};

std::string systemProbe(const std::string& path)
{
    // Failure (type 0) counts as local: see networkFileSystemOf.
    return networkFileSystemName(platform::fileSystemTypeOf(path));
}

detail::FileSystemProbe& probeInForce()
{
    static detail::FileSystemProbe probe = systemProbe;
    return probe;
}

}  // namespace

std::string networkFileSystemName(std::uint64_t type)
{
    const auto number = static_cast<std::uint32_t>(type);
    for (const NetworkFileSystem& fs : kNetworkFileSystems)
        if (fs.type == number)
            return fs.name;
    return {};
}

std::string networkFileSystemOf(const std::string& path)
{
    return probeInForce()(path);
}

std::optional<FileIdentity> identityOf(const std::string& path)
{
    platform::FileStatus status;
    if (platform::statusOf(path, status) != 0)
        return std::nullopt;
    return FileIdentity{status.id.device, status.id.index};
}

namespace detail {

FileSystemProbeOverride::FileSystemProbeOverride(FileSystemProbe probe)
    : previous_(std::exchange(probeInForce(), std::move(probe)))
{
}

FileSystemProbeOverride::~FileSystemProbeOverride()
{
    probeInForce() = std::move(previous_);
}

}  // namespace detail
}  // namespace store
