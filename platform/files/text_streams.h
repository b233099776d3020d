#pragma once
// Text streams over UTF-8 files: one line at a time in, one line at a time out.
#include "platform/files/file_times.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <memory>

namespace platform {

class AtomicSave;

// Hands out a text line by line. A line ends at CR, at LF or at CR LF. Bytes that are not valid UTF-8 are read
// as Latin-1 characters.
class TextInputStream
{
public:
    // Wraps text already in memory (the file's bytes, UTF-8).
    explicit TextInputStream(QByteArray bytes);
    // Reads an open device a chunk at a time, holding no more of it than the line being read and one chunk;
    // a read error ends the text there.
    explicit TextInputStream(std::unique_ptr<QIODevice> device);
    ~TextInputStream();

    // The next line without its ending; the empty text at the end. (Eof: the framework's EOF, a C macro here.)
    QString ReadLine();
    bool Eof();
    void Close();
    // Lines read so far (the number of the last line read).
    int lineNumber() const { return m_line; }
    // Why the device's text ended early (its read failed); empty when it ended at its end.
    QString readError() const { return m_readError; }

private:
    bool readMore(); // appends the device's next chunk after dropping what was read; false at its end

    std::unique_ptr<QIODevice> m_device;
    QByteArray m_bytes;
    qsizetype m_pos = 0;
    int m_line = 0;
    QString m_readError;
};

// Writes lines ended by LF into an atomic save: the target is replaced only when Close succeeds.
class TextOutputStream
{
public:
    explicit TextOutputStream(std::unique_ptr<AtomicSave> save);
    ~TextOutputStream();
    TextOutputStream(const TextOutputStream&) = delete;
    TextOutputStream& operator=(const TextOutputStream&) = delete;

    void WriteLine(const QString& line);
    void Write(const QString& text);
    // Writes what is buffered and puts the file in place; false (with errorString) when that failed,
    // the old file then being left as it was.
    bool Close();
    QString errorString() const { return m_error; }
    // The file Close put in place (AtomicSave::committed).
    FileIdentity committed() const;

private:
    void flushBuffer();

    std::unique_ptr<AtomicSave> m_save;
    QString m_buffer;
    QString m_error;
    bool m_closed = false;
};

} // namespace platform
