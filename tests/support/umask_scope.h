#pragma once
// Sets the process's umask for one scope (a test, a fixture) and puts the old one back at its end.
#include <sys/stat.h>
#include <sys/types.h>

namespace testsupport {

class UmaskScope
{
public:
    explicit UmaskScope(mode_t mask) : m_old(::umask(mask)) {}
    ~UmaskScope() { ::umask(m_old); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t m_old;
};

} // namespace testsupport
