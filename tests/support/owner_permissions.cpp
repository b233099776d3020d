/*
 * Clears the override bits in the calling thread's effective capabilities, then gives back those
 * it took. Construction and destruction must happen on the same thread, as capabilities belong to
 * a thread.
 */
#include "support/owner_permissions.h"

#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Both capability numbers are below 32, so data[0] holds them.
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

struct Capabilities
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0}; // pid 0: the calling thread
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};

    bool read() { return ::syscall(SYS_capget, &header, data) == 0; }
    bool write() { return ::syscall(SYS_capset, &header, data) == 0; }
};

QString systemError(const char* what)
{
    return QString::fromLatin1(what) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

OwnerPermissionsApply::OwnerPermissionsApply()
{
    Capabilities caps;
    if (!caps.read()) {
        m_skipReason = systemError("capget failed");
        return;
    }
    // If only CAP_DAC_OVERRIDE (bit 1) was effective, this saves 2, and the destructor restores
    // that bit alone.
    m_savedEffective = caps.data[0].effective & kOverrides;
    if (m_savedEffective == 0)
        return; // the permission bits already hold
    caps.data[0].effective &= ~kOverrides;
    if (!caps.write()) {
        m_skipReason = systemError("capset failed");
        return;
    }
    m_dropped = true;
}

OwnerPermissionsApply::~OwnerPermissionsApply()
{
    if (!m_dropped)
        return;
    // Read afresh, so that other changes made to the set meanwhile survive.
    Capabilities caps;
    if (caps.read()) {
        caps.data[0].effective |= m_savedEffective;
        caps.write();
    }
}

} // namespace testsupport
