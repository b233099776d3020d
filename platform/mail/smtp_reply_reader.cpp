/*
 * Parses incrementally: Next takes one line at a time from the buffer until a closing line
 * completes a reply. Lines and byte count of an unfinished reply stay in the members, so a later
 * call resumes after NeedMore.
 */
#include "platform/mail/smtp_reply_reader.h"

namespace platform {

void SMTPReplyReader::Clear()
{
    m_buffer.clear();
    m_lines.clear();
    m_replyBytes = 0;
}

SMTPReplyReader::Result SMTPReplyReader::Next(int* code, QStringList* lines, QByteArray* badLine)
{
    for (;;) {
        const qsizetype lf = m_buffer.indexOf('\n');
        if (lf < 0) {
            // The limit also holds without an LF, or an endless line would grow the buffer without
            // bound.
            return m_buffer.size() <= kMaxLine ? Result::NeedMore : Result::LineTooLong;
        }
        QByteArray line = m_buffer.left(lf);
        m_buffer.remove(0, lf + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.size() > kMaxLine)
            return Result::LineTooLong;
        bool codeOk = line.size() >= 3;
        for (int i = 0; codeOk && i < 3; ++i)
            codeOk = line[i] >= '0' && line[i] <= '9';
        // A bare "250" counts as a closing line; its text is then empty.
        const char separator = line.size() > 3 ? line[3] : ' ';
        if (!codeOk || (separator != ' ' && separator != '-')) {
            *badLine = line;
            return Result::Malformed;
        }
        m_replyBytes += line.size();
        if (m_replyBytes > kMaxReply)
            return Result::ReplyTooLong;
        m_lines.append(QString::fromUtf8(line.mid(4)));
        if (separator == '-')
            continue;
        *code = line.left(3).toInt();
        *lines = m_lines;
        m_lines.clear();
        m_replyBytes = 0;
        return Result::Reply;
    }
}

} // namespace platform
