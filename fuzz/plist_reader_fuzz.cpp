// libFuzzer harness: a property-list file made of any bytes (XML text or binary) is read, searched and saved (a
// binary one through its XML copy and back), the saved file read again; the bytes also go through the in-memory
// binary conversions both ways.
#include "platform/binaryplist/binary_plist.h"
#include "platform/files/folder_item.h"
#include "plist/plist_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace {

QString gFile;

void conversions(const QByteArray& bytes)
{
    QString error;
    QByteArray xml;
    if (platform::binaryplist::BinaryToXml(bytes, &xml, &error)) {
        QByteArray back;
        platform::binaryplist::XmlToBinary(xml, &back, &error);
    }
    QByteArray binary;
    platform::binaryplist::XmlToBinary(bytes, &binary, &error);
}

void search(plist& p, const QString& text)
{
    if (!p.Find(text))
        return;
    for (int i = 0; i < 64 && p.FindNext(text); ++i) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    static QTemporaryDir dir;
    if (!dir.isValid())
        qFatal("no temporary folder");
    QDir().mkpath(dir.filePath(QStringLiteral("conversion")));
    plist::setConversionFolder(dir.filePath(QStringLiteral("conversion")));
    gFile = dir.filePath(QStringLiteral("Fuzz.plist"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    conversions(bytes);

    QFile file(gFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(gFile));
    file.close();

    plist p{platform::FolderItem(gFile)};
    if (p.error) {
        p.Cleanup();
        return 0;
    }
    search(p, QStringLiteral("a"));
    search(p, QString());
    p.Save(true);
    if (!p.error) {
        plist again{platform::FolderItem(gFile)};
        again.Cleanup();
    }
    return 0;
}
