#include "common/calendar_copy.h"

#include "platform/files/folder_item.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// The bytes of `word` (eight bytes as they lie in memory) that come before its first control byte (below 32: a line
// end, a TAB or another one): 8 when it has none. A byte below 32 sets the top bit of its place in the mask below,
// and no byte at or above 32 does before the first such byte in the order of significance (a lower byte borrows only
// once it is below 32 itself), so the lowest mark is exact; on a big-endian machine, where memory order runs the
// other way, a word with any control byte counts none as ordinary.
int ordinaryBytes(quint64 word)
{
    constexpr quint64 kOnes = 0x0101010101010101ULL;
    constexpr quint64 kHighBits = 0x8080808080808080ULL;
    const quint64 controls = (word - kOnes * 32) & ~word & kHighBits;
    if (controls == 0)
        return 8;
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(controls) / 8;
    return 0;
}

// Streams source bytes into cleaned output, remembering across chunks whether a CR was just seen and
// whether the current source line holds anything.
class LineCleaner
{
public:
    // Appends the cleaned bytes to `out`; they are never more than the source bytes, so they are written into
    // room made once (appending byte by byte costs more than the cleaning). The ordinary bytes of a calendar, its
    // bulk, pass through up to eight at once; only the control bytes are looked at one by one.
    void feed(const char* data, qsizetype size, QByteArray& out)
    {
        const qsizetype start = out.size();
        out.resize(start + size);
        char* const begin = out.data();
        char* w = begin + start;
        qsizetype i = 0;
        while (i < size) {
            if (size - i >= 8) {
                quint64 word;
                std::memcpy(&word, data + i, 8);
                // Written whole: the output never runs ahead of the input, so the room for eight bytes is there.
                const int ordinary = ordinaryBytes(word);
                if (ordinary > 0) {
                    std::memcpy(w, &word, 8);
                    w += ordinary;
                    i += ordinary;
                    m_afterCR = false;
                    m_sawAny = true;
                    m_lineOpen = true;
                    if (ordinary == 8)
                        continue;
                }
            }
            const auto c = static_cast<unsigned char>(data[i++]);
            const bool afterCR = m_afterCR;
            m_afterCR = false;
            m_sawAny = true;
            if (c == '\r') {
                *w++ = '\n';
                m_afterCR = true;
                m_lineOpen = false;
            } else if (c == '\n') {
                if (!afterCR)
                    *w++ = '\n';
                m_lineOpen = false;
            } else {
                if (c >= 32 || c == '\t')
                    *w++ = static_cast<char>(c);
                m_lineOpen = true;
            }
        }
        out.truncate(w - begin);
    }
    void finish(QByteArray& out)
    {
        if (m_lineOpen || !m_sawAny)
            out += '\n';
    }

private:
    bool m_afterCR = false;
    bool m_lineOpen = false;
    bool m_sawAny = false;
};

UploadCopyResult failure(const QString& text)
{
    UploadCopyResult r;
    r.error = text;
    return r;
}

} // namespace

QByteArray CleanCalendarText(const QByteArray& source)
{
    return CleanCalendarPieces({source});
}

QByteArray CleanCalendarPieces(const QList<QByteArray>& pieces)
{
    QByteArray out;
    qsizetype total = 0;
    for (const QByteArray& piece : pieces)
        total += piece.size();
    out.reserve(total + 1);
    LineCleaner cleaner;
    for (const QByteArray& piece : pieces)
        cleaner.feed(piece.constData(), piece.size(), out);
    cleaner.finish(out);
    return out;
}

UploadCopyResult MakeUploadCopy(const QString& sourcePath, const QString& uploadName, const QString& folder,
                                platform::FileIdentity* sourceIdentity)
{
    const QString fileName = uploadName + QStringLiteral(".ics");
    if (!platform::IsSafeComponent(fileName))
        return failure(QStringLiteral("The upload name is not a valid file name: ") + uploadName);

    QFile source(sourcePath);
    const QFileInfo sourceInfo(sourcePath);
    if (!sourceInfo.isFile())
        return failure((sourceInfo.exists() ? QStringLiteral("The calendar is not a regular file: ")
                                            : QStringLiteral("The calendar file does not exist: ")) +
                       sourcePath);

    QString dirPath = folder;
    while (dirPath.size() > 1 && dirPath.endsWith(u'/'))
        dirPath.chop(1);
    if (!QFileInfo(dirPath).isDir()) {
        if (::mkdir(QFile::encodeName(dirPath).constData(), 0700) != 0)
            return failure(QStringLiteral("Cannot create the folder ") + dirPath + QStringLiteral(": ") +
                           QString::fromLocal8Bit(std::strerror(errno)));
    }
    if (!source.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("Cannot open the calendar file ") + sourcePath + QStringLiteral(": ") +
                       source.errorString());
    if (sourceIdentity)
        *sourceIdentity = platform::IdentityOfDescriptor(source.handle());

    const QString target = dirPath + QLatin1Char('/') + fileName;
    QTemporaryFile temp(dirPath + QLatin1Char('/') + QStringLiteral(".") + fileName + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return failure(QStringLiteral("Cannot create the copy in ") + dirPath + QStringLiteral(": ") +
                       temp.errorString());

    LineCleaner cleaner;
    QByteArray out;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    for (;;) {
        const qint64 got = source.read(chunk.data(), chunk.size());
        if (got < 0)
            return failure(QStringLiteral("Cannot read the calendar file ") + sourcePath + QStringLiteral(": ") +
                           source.errorString());
        if (got == 0)
            break;
        out.clear();
        cleaner.feed(chunk.constData(), got, out);
        if (temp.write(out) != out.size())
            return failure(QStringLiteral("Cannot write the copy ") + target + QStringLiteral(": ") +
                           temp.errorString());
    }
    out.clear();
    cleaner.finish(out);
    if (temp.write(out) != out.size() || !temp.flush())
        return failure(QStringLiteral("Cannot write the copy ") + target + QStringLiteral(": ") + temp.errorString());
    temp.close();

    // rename(2) replaces an older copy (or a link of that name, never its target) in one step.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return failure(QStringLiteral("Cannot replace the copy ") + target + QStringLiteral(": ") +
                       QString::fromLocal8Bit(std::strerror(errno)));
    temp.setAutoRemove(false);

    UploadCopyResult r;
    r.ok = true;
    r.path = target;
    return r;
}
