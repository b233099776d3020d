#include "platform/files/text_streams.h"

#include "platform/files/atomic_save.h"
#include "platform/text/text_encoding.h"

namespace platform {

TextInputStream::TextInputStream(QByteArray bytes) : m_bytes(std::move(bytes)) {}

QString TextInputStream::ReadLine()
{
    const qsizetype size = m_bytes.size();
    if (m_pos >= size)
        return QString();
    const char* data = m_bytes.constData();
    qsizetype end = m_pos;
    while (end < size && data[end] != '\n' && data[end] != '\r')
        ++end;
    QString line = DecodeUtf8OrLatin1(data + m_pos, end - m_pos);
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

} // namespace platform
