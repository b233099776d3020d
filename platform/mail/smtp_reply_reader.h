#pragma once
// Cuts what an SMTP server sends into replies (RFC 5321, 4.2), however the bytes are split or merged:
//
//   250-mail.example.org greets you      a line of a multi-line reply: code, "-", text
//   250-AUTH PLAIN LOGIN
//   250 SIZE 10240000                     the reply's last line: code, " " (or nothing), text
//
// Lines end with LF (a CR before it is dropped). A line longer than 64 KiB, a reply longer than 64 KiB in all,
// and a line that does not begin with three digits followed by " ", "-" or its end are errors; the reader
// then stops (the connection cannot be read any further).
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace platform {

class SMTPReplyReader
{
public:
    static constexpr qsizetype kMaxLine = 64 * 1024;
    static constexpr qsizetype kMaxReply = 64 * 1024;

    enum class Result { NeedMore, Reply, LineTooLong, ReplyTooLong, Malformed };

    // Bytes as they arrived.
    void Append(const QByteArray& bytes) { m_buffer += bytes; }
    // The next reply from what has arrived: Reply fills `code` and `lines` (each line's text after its code);
    // Malformed fills `badLine` with the line (without its end).
    Result Next(int* code, QStringList* lines, QByteArray* badLine);
    void Clear();
    // Bytes have arrived that no reply taken so far holds (the start of the next reply, or a part of it).
    bool HasUnread() const { return !m_buffer.isEmpty() || !m_lines.isEmpty(); }

private:
    QByteArray m_buffer;
    QStringList m_lines; // lines of the reply being read
    qsizetype m_replyBytes = 0;
};

} // namespace platform
