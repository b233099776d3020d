/*
 * Splits incoming bytes into lines and gathers outgoing text into larger UTF-8 writes. ReadLine
 * scans a buffer from m_pos and calls readMore when it runs out, which refills it from the device
 * if there is one. Output waits in m_buffer until it is large or Close is called; Close commits
 * the save, while destroying an unclosed stream cancels it.
 */
#include "platform/files/text_streams.h"

#include "platform/files/atomic_save.h"
#include "platform/text/text_encoding.h"

#include <algorithm>

namespace platform {

namespace {
constexpr qint64 kChunk = 1 << 20;
} // namespace

TextInputStream::TextInputStream(QByteArray bytes) : m_bytes(std::move(bytes)) {}

TextInputStream::TextInputStream(std::unique_ptr<QIODevice> device) : m_device(std::move(device)) {}

TextInputStream::~TextInputStream() = default;

bool TextInputStream::readMore()
{
    if (!m_device || m_device->atEnd())
        return false;
    // Dropping the bytes already handed out shifts the rest, so an index into m_bytes does not
    // survive this call; only its distance from m_pos does.
    m_bytes.remove(0, m_pos);
    m_pos = 0;
    const qsizetype kept = m_bytes.size();
    m_bytes.resize(kept + kChunk);
    const qint64 got = m_device->read(m_bytes.data() + kept, kChunk);
    m_bytes.resize(kept + std::max<qint64>(got, 0));
    if (got <= 0) {
        if (got < 0)
            m_readError = m_device->errorString();
        m_device.reset(); // an error or the end: the text ends here
        return false;
    }
    return true;
}

// Asking may itself read a chunk; a false answer means at least one byte waits at m_pos.
bool TextInputStream::Eof()
{
    return m_pos >= m_bytes.size() && !readMore();
}

void TextInputStream::Close()
{
    m_bytes.clear();
    m_pos = 0;
    m_device.reset();
}

QString TextInputStream::ReadLine()
{
    if (Eof())
        return QString();
    qsizetype end = m_pos;
    for (;;) {
        const char* data = m_bytes.constData();
        const qsizetype size = m_bytes.size();
        while (end < size && data[end] != '\n' && data[end] != '\r')
            ++end;
        // A CR at the end of what is held may be the first half of a CR LF: look at the next byte first.
        const bool complete = end < size && (data[end] == '\n' || end + 1 < size);
        if (complete)
            break;
        const qsizetype offset = end - m_pos;
        if (!readMore()) {
            // readMore may have moved the bytes even when it returns false, so the end is worked
            // out again. A final CR, or a last line without an ending, is then taken as it stands.
            end = m_pos + offset;
            break;
        }
        end = m_pos + offset; // readMore moved the held bytes to the front
    }
    const char* data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    QString line = DecodeUtf8OrLatin1(data + m_pos, end - m_pos);
    // In "ab\r\ncd" the scan stops at 2 and the next line starts at 4; in "ab\rcd" it starts at 3.
    if (end < size) {
        if (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n')
            end += 2;
        else
            end += 1;
    }
    m_pos = end;
    ++m_line;
    return line;
}

TextOutputStream::TextOutputStream(std::unique_ptr<AtomicSave> save) : m_save(std::move(save)) {}

TextOutputStream::~TextOutputStream()
{
    if (!m_closed && m_save)
        m_save->cancel();
}

void TextOutputStream::WriteLine(const QString& line)
{
    m_buffer += line;
    m_buffer += u'\n';
    if (m_buffer.size() > 256 * 1024)
        flushBuffer();
}

void TextOutputStream::Write(const QString& text)
{
    m_buffer += text;
    if (m_buffer.size() > 256 * 1024)
        flushBuffer();
}

void TextOutputStream::flushBuffer()
{
    if (!m_buffer.isEmpty() && m_save)
        m_save->write(m_buffer.toUtf8());
    m_buffer.clear();
}

bool TextOutputStream::Close()
{
    // A repeated call gives the first outcome again and commits nothing.
    if (m_closed)
        return m_error.isEmpty();
    flushBuffer();
    m_closed = true;
    if (!m_save->commit()) {
        m_error = m_save->errorString();
        return false;
    }
    return true;
}

FileIdentity TextOutputStream::committed() const
{
    return m_save ? m_save->committed() : FileIdentity{};
}

} // namespace platform
