// Binary property lists through libplist: binary -> XML -> binary, and refusals with a message.
#include "platform/binaryplist/binary_plist.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

const QString kSample = QStringLiteral(ORRIMO_TEST_DATA_DIR "/plist/data/sample.bplist");

TEST(PlatformBinaryPlist, BinaryToXmlToBinaryKeepsTheContent)
{
    const QByteArray binary = readBytes(kSample);
    ASSERT_TRUE(platform::binaryplist::IsBinary(binary));
    QByteArray xml, again, xmlAgain;
    QString error;
    ASSERT_TRUE(platform::binaryplist::BinaryToXml(binary, &xml, &error)) << error.toStdString();
    EXPECT_TRUE(xml.contains("<key>Password</key>"));
    EXPECT_TRUE(xml.contains("p&amp;ss&lt;w&gt;rd"));
    ASSERT_TRUE(platform::binaryplist::XmlToBinary(xml, &again, &error)) << error.toStdString();
    EXPECT_TRUE(platform::binaryplist::IsBinary(again));
    ASSERT_TRUE(platform::binaryplist::BinaryToXml(again, &xmlAgain, &error));
    EXPECT_EQ(xmlAgain, xml);
}

TEST(PlatformBinaryPlist, FailuresAreReportedAndWriteNothing)
{
    QTemporaryDir dir;
    const QString target = dir.path() + "/out.plist";
    struct Case
    {
        const char* what;
        QByteArray input;
        bool toXml;
    };
    const Case cases[] = {
        {"damaged binary", "bplist00" + QByteArray(64, '\x01'), true},
        {"not binary", "<plist><dict></dict></plist>", true},
        {"empty", "", true},
        {"broken XML", "<plist><dict><key>a</key><string>x</dict>", false},
        {"not XML", "hello", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString source = dir.path() + "/in";
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.input);
        f.close();
        QString error;
        const bool ok = c.toXml ? platform::binaryplist::ConvertFileToXml(source, target, &error)
                                : platform::binaryplist::ConvertFileToBinary(source, target, &error);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(target));
    }
}

} // namespace
