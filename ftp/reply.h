#pragma once
// Reply lines of the control connection.
#include <QString>

namespace ftpreply {

// The 64 KiB limit on one reply line.
constexpr int kMaxReplyLine = 64 * 1024;

// The most lines one multi-line reply may have; a longer one ends the session. The same number bounds the lines
// that answer no command (before the greeting, or outside a multi-line reply) during one step.
constexpr int kMaxReplyLines = 1000;

// The local NOOP reply that moves a step machine on without the server.
inline const QString kLocalNoopReply = QStringLiteral("200 NOOP command successful.");

// The number the line's first blank-separated field begins with; 0 when it does not begin with a digit
// ("230-Welcome" gives 230, a line beginning with a blank gives 0).
int ReplyCode(const QString& line);

// A reply line of the code alone: three digits and nothing after them ("226"), a final reply like "226 Done.".
bool IsCodeAlone(const QString& line);

// A reply of one line by its form: three digits, then a blank or nothing ("226 Done.", "226"). A line that is
// neither that nor part of a multi-line reply (ReplyLines::Take gives 0) answers no command.
bool IsOneLineReply(const QString& line);

// Parses the port of a 227 reply: six integers 0..255 between the parentheses, port (5th * 256 + 6th) in
// 1..65535. Returns 0 when the reply is malformed.
int PassivePort(const QString& line);

// The text between the first two double quotes of a 257 reply, a doubled quote standing for one quote
// (RFC 959: 257 "/a ""b""" created). Empty when there is no quoted path.
QString QuotedPath(const QString& line);

// The size of a "213 <size>" reply to SIZE (RFC 3659): exactly two fields at single blanks, the second a whole
// number. -1 otherwise.
qint64 SizeReply(const QString& line);

// The byte count a 150 reply to RETR announces, as in "150 Opening BINARY mode data connection for cal.ics
// (10000 bytes)." (the form most servers use); -1 when the line announces none.
qint64 AnnouncedSize(const QString& line);

// Follows the server's replies line by line to tell where a multi-line reply begins and ends (RFC 959 §4.2):
//   220-Welcome             the first line: the code and a hyphen
//    any text, 230 or 220x   continuation lines: anything but the closing line
//   220 Ready               the closing line: the same code and a blank (or the code alone)
class ReplyLines
{
public:
    // Takes the next line and gives its place in the multi-line reply it belongs to (1 for the first line), or 0
    // for a line of no multi-line reply (a single-line reply, or a line without a code outside any reply).
    int Take(const QString& line);
    // A multi-line reply is in progress: its closing line has not come yet.
    bool InReply() const { return !m_code.isEmpty(); }
    // The first line of the multi-line reply in progress, or of the last one.
    const QString& FirstLine() const { return m_first; }

private:
    QString m_code;  // the code of the multi-line reply in progress, empty outside one
    QString m_first; // its first line
    int m_lines = 0; // its lines so far
};

} // namespace ftpreply
