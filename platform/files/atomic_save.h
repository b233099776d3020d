#pragma once
// Writes a file whole to a temporary name in its folder and renames it over the old one, so that a failure or a
// crash mid-write leaves the old file intact. The new file gets the given mode (0600 unless told otherwise).
#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <functional>

namespace platform {

class AtomicSave
{
public:
    explicit AtomicSave(const QString& path, int mode = 0600);
    ~AtomicSave();
    AtomicSave(const AtomicSave&) = delete;
    AtomicSave& operator=(const AtomicSave&) = delete;

    bool open();
    bool write(const QByteArray& bytes);
    // Puts the file in place; false when anything failed (the old file is then untouched).
    bool commit();
    void cancel();
    QString errorString() const { return m_error; }
    QString path() const { return m_path; }

    // Writes `bytes` to `path` atomically in one call.
    static bool writeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr, int mode = 0600);

    // Test seam: when set and it returns true for a target path, writes to that path fail as a full disk would.
    using FailureHook = std::function<bool(const QString& path)>;
    static void setFailureHookForTests(FailureHook hook);

private:
    QString m_path;
    int m_mode;
    QSaveFile m_file;
    QString m_error;
    bool m_failed = false;
};

} // namespace platform
