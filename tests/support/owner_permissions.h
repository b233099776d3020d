#pragma once
// Makes a file's permission bits hold for a test that runs as root. Root passes every permission check through
// two capabilities (CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH); for the object's lifetime the calling thread (the
// test's main thread, which runs the code under test) leaves them out of its effective set, keeping them
// permitted, so that a file of mode 000 refuses its open as it would for any user, and takes them back at the end.
// For a test run by another user the bits hold anyway and nothing is changed.
#include <QString>

namespace testsupport {

class OwnerPermissionsApply
{
public:
    OwnerPermissionsApply();
    ~OwnerPermissionsApply();
    OwnerPermissionsApply(const OwnerPermissionsApply&) = delete;
    OwnerPermissionsApply& operator=(const OwnerPermissionsApply&) = delete;

    // Empty when permission bits now hold for this thread; otherwise why not (for GTEST_SKIP).
    QString skipReason() const { return m_skipReason; }

private:
    bool m_dropped = false;
    unsigned m_savedEffective = 0;
    QString m_skipReason;
};

} // namespace testsupport
