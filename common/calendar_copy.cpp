#include "common/calendar_copy.h"

#include "platform/files/folder_item.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {

// Streams source bytes into cleaned output, remembering across chunks whether a CR was just seen and
// whether the current source line holds anything.
class LineCleaner
{
public:
    // Appends the cleaned bytes to `out`; they are never more than the source bytes, so they are written into
    // room made once (appending byte by byte costs more than the cleaning).
    void feed(const char* data, qsizetype size, QByteArray& out)
    {
        const qsizetype start = out.size();
        out.resize(start + size);
        char* const begin = out.data();
        char* w = begin + start;
        for (qsizetype i = 0; i < size; ++i) {
            const auto c = static_cast<unsigned char>(data[i]);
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
