#include "platform/files/atomic_save.h"

#include <sys/stat.h>

namespace platform {

namespace {
AtomicSave::FailureHook& failureHook()
{
    static AtomicSave::FailureHook hook;
    return hook;
}
} // namespace

void AtomicSave::setFailureHookForTests(FailureHook hook)
{
    failureHook() = std::move(hook);
}

AtomicSave::AtomicSave(const QString& path, int mode) : m_path(path), m_mode(mode), m_file(path)
{
    m_file.setDirectWriteFallback(false);
}

AtomicSave::~AtomicSave()
{
    if (m_file.isOpen())
        m_file.cancelWriting(), m_file.commit();
}

bool AtomicSave::open()
{
    if (!m_file.open(QIODevice::WriteOnly)) {
        m_error = m_file.errorString();
        return false;
    }
    // The temporary file takes the mode before any byte is written.
    if (::fchmod(m_file.handle(), static_cast<mode_t>(m_mode)) != 0) {
        m_error = QStringLiteral("cannot set the file's mode");
        m_file.cancelWriting();
        m_file.commit();
        return false;
    }
    return true;
}

bool AtomicSave::write(const QByteArray& bytes)
{
    if (m_failed || !m_file.isOpen())
        return false;
    if (failureHook() && failureHook()(m_path)) {
        m_error = QStringLiteral("No space left on device");
        m_failed = true;
        m_file.cancelWriting();
        return false;
    }
    if (m_file.write(bytes) != bytes.size()) {
        m_error = m_file.errorString();
        m_failed = true;
        m_file.cancelWriting();
        return false;
    }
    return true;
}

bool AtomicSave::commit()
{
    if (!m_file.isOpen()) {
        if (m_error.isEmpty())
            m_error = QStringLiteral("the file was not open");
        return false;
    }
    if (!m_failed && failureHook() && failureHook()(m_path)) {
        m_error = QStringLiteral("No space left on device");
        m_failed = true;
        m_file.cancelWriting();
    }
    const bool ok = m_file.commit() && !m_failed;
    if (!ok && m_error.isEmpty())
        m_error = m_file.errorString();
    return ok;
}

void AtomicSave::cancel()
{
    if (m_file.isOpen()) {
        m_file.cancelWriting();
        m_file.commit();
    }
}

bool AtomicSave::writeFile(const QString& path, const QByteArray& bytes, QString* error, int mode)
{
    AtomicSave save(path, mode);
    if (save.open() && save.write(bytes) && save.commit())
        return true;
    if (error)
        *error = save.errorString();
    return false;
}

} // namespace platform
