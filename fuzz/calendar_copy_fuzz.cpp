// libFuzzer harness: the cleaning of a calendar's upload copy on any bytes, read whole, in pieces (a line end cut
// between two reads) and through MakeUploadCopy from a file. All three must give the same text, made of lines
// that each end with one LF and hold no control character but TAB, one line per source line.
#include "common/calendar_copy.h"
#include "input_chunks.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

QTemporaryDir* gFolder = nullptr;

// The number of lines of a source: CR LF, CR and LF each end one; the text after the last end is a line when
// it is not empty, and the empty source is one empty line.
qsizetype sourceLines(const QByteArray& source)
{
    qsizetype lines = 0;
    bool open = false;
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source[i] == '\r' || source[i] == '\n') {
            if (source[i] == '\n' && i > 0 && source[i - 1] == '\r')
                continue;
            ++lines;
            open = false;
        } else {
            open = true;
        }
    }
    return source.isEmpty() ? 1 : lines + (open ? 1 : 0);
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    gFolder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> pieces = CutIntoChunks(data, size);
    const QByteArray source = JoinChunks(pieces);
    const QByteArray whole = CleanCalendarText(source);
    check(CleanCalendarPieces(pieces) == whole);
    check(whole.endsWith('\n'));
    check(whole.count('\n') == sourceLines(source));
    for (const char c : whole)
        check(static_cast<unsigned char>(c) >= 32 || c == '\t' || c == '\n');

    const QString sourcePath = gFolder->filePath(QStringLiteral("source.ics"));
    QFile file(sourcePath);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(source) == source.size());
    file.close();
    const UploadCopyResult copy = MakeUploadCopy(sourcePath, QStringLiteral("Copy"), gFolder->filePath("copies"));
    check(copy.ok);
    QFile written(copy.path);
    check(written.open(QIODevice::ReadOnly) && written.readAll() == whole);
    return 0;
}
