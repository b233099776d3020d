#pragma once
// Holds the reads of the files in one folder, for tests that must catch a program in the middle of copying such a
// file, whatever the machine's load: the folder is watched with fanotify permission events (root only), so every
// read(2) of a file directly in it waits for this object's answer, given from the event loop. A read is let through
// unless `holdWhen` returns true as it comes; that read, and every later one, then waits until release() or the end
// of this object. A process killed while its read waits ends at once. However the test ends, its end closes the
// watch's descriptor, and the kernel then lets every waiting read through: the machine is left as it was.
//
// The test must not read the folder's files itself while it holds them (its own read would wait for its own answer).
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace testsupport {

class HeldReads
{
public:
    HeldReads(const QString& folder, std::function<bool()> holdWhen);
    ~HeldReads();
    HeldReads(const HeldReads&) = delete;
    HeldReads& operator=(const HeldReads&) = delete;

    // Whether the folder is watched; error() says why not.
    bool watching() const { return m_fd >= 0; }
    QString error() const { return m_error; }

    // Whether a read waits now, held.
    bool holding() const { return !m_held.empty(); }
    // Lets the held reads go, and every later one.
    void release();

private:
    void answerWaitingReads();
    void letThrough(int eventFd);

    std::function<bool()> m_holdWhen;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<int> m_held; // the events held, by their descriptors
    bool m_released = false;
    QString m_error;
};

} // namespace testsupport
