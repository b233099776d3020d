// Binary property lists through libplist: binary -> XML -> binary, and refusals with a message.
#include "platform/binaryplist/binary_plist.h"
#include "support/binary_plist_builder.h"
#include "support/child_process.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>
#include <iostream>
#include <gtest/gtest.h>

namespace {

// Returns an empty array when the file cannot be opened, so callers cannot tell a missing file
// from an empty one.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The directory macro must expand to a string literal, since it is joined to the rest of the path
// at compile time.
const QString kSample = QStringLiteral(ORRIMO_TEST_DATA_DIR "/plist/data/sample.bplist");

// The two XML texts are compared, not the two binaries, because the same content may be laid out
// differently in binary form.
TEST(PlatformBinaryPlist, BinaryToXmlToBinaryKeepsTheContent)
{
    const QByteArray binary = readBytes(kSample);
    ASSERT_TRUE(platform::binaryplist::IsBinary(binary));
    QByteArray xml, again, xmlAgain;
    QString error;
    ASSERT_TRUE(platform::binaryplist::BinaryToXml(binary, &xml, &error)) << error.toStdString();
    EXPECT_TRUE(xml.contains("<key>Password</key>"));
    // The value p&ss<w>rd holds characters that XML reserves; unless they are written as entities,
    // the way back to binary could not read the text.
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
    // The damaged file starts with the right signature, so looking at its first bytes is not
    // enough to refuse it.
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
        // All cases share one source path, so the earlier input must be cut off: the damaged file
        // has 72 bytes, the next one 28.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.input);
        // Closing writes out the buffered bytes before the conversion opens the file by its path.
        f.close();
        // A fresh string for each case, so that a message from the case before cannot satisfy the
        // check.
        QString error;
        const bool ok = c.toXml ? platform::binaryplist::ConvertFileToXml(source, target, &error)
                                : platform::binaryplist::ConvertFileToBinary(source, target, &error);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.isEmpty());
        EXPECT_FALSE(QFile::exists(target));
    }
}

// Files whose tree libplist would build without end (deep recursion, objects copied each time they are referred
// to) are refused before it builds anything, within a bounded memory; each conversion runs in a child so that a
// crash or a runaway shows as a failed case.
TEST(PlatformBinaryPlist, HostileObjectGraphsAreRefusedBeforeAnyTreeIsBuilt)
{
    using testsupport::BinaryPlistBuilder;
    struct Case
    {
        const char* what;
        QByteArray input;
        const char* reason; // empty: the file converts
    };
    BinaryPlistBuilder cycle;
    // The array is added empty first, because its own index must be known before it can be its
    // element.
    const int loop = cycle.AddArray({});
    cycle.SetElements(loop, {loop});
    BinaryPlistBuilder huge;
    // This array claims 2^40 elements and holds none, so reserving room by the claimed count would
    // exhaust memory.
    const int claiming = huge.AddArrayClaiming(uint64_t(1) << 40, {});
    BinaryPlistBuilder badKey;
    const int deepKey = badKey.AddArray({});
    // The accepted rows sit exactly on the limits. A shared array counts once for each reference:
    // 9,998 references plus the outer array and the dictionary make 10,000 containers. Likewise 62
    // times 16,128 elements, plus the 62 references and the dictionary's key and value, make
    // 1,000,000 entries; one more element in the shared array adds 62.
    const Case cases[] = {
        {"100,000 levels", testsupport::DeeplyNestedBinaryPlist(100000), "nested deeper than 256 levels"},
        {"256 levels", testsupport::DeeplyNestedBinaryPlist(255), ""},
        {"257 levels", testsupport::DeeplyNestedBinaryPlist(256), "nested deeper than 256 levels"},
        {"arrays referring twice to the next, 40 deep", testsupport::DoublyReferringBinaryPlist(40),
         "more than 10000 dictionaries and arrays"},
        {"one array referred to 9,998 times", testsupport::SharedArrayBinaryPlist(9998, 1), ""},
        {"one array referred to 9,999 times", testsupport::SharedArrayBinaryPlist(9999, 1),
         "more than 10000 dictionaries and arrays"},
        {"1,000,000 entries", testsupport::SharedArrayBinaryPlist(62, 16128), ""},
        {"1,000,062 entries", testsupport::SharedArrayBinaryPlist(62, 16129), "more than 1000000 entries"},
        {"an array holding itself", cycle.Build(cycle.AddDict({{cycle.AddString("a"), loop}})),
         "an object contains itself"},
        {"a count larger than the file", huge.Build(huge.AddDict({{huge.AddString("a"), claiming}})),
         "a count larger than the file"},
        {"a key that is an array", badKey.Build(badKey.AddDict({{deepKey, badKey.AddString("v")}})),
         "a key that is no string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The inputs stay small, so a high peak comes from what the object graph expands to, not
        // from the file's size.
        ASSERT_LT(c.input.size(), 2 * 1024 * 1024);
        const QString reason = QString::fromLatin1(c.reason);
        // The exit code carries the result out of the child: 1 means a valid file was not
        // converted or lost its key, 2 that a bad one was accepted or refused for another reason.
        const auto outcome = testsupport::RunInChild([&]() {
            QByteArray xml;
            QString error;
            const bool converted = platform::binaryplist::BinaryToXml(c.input, &xml, &error);
            if (reason.isEmpty())
                return converted && xml.contains("<key>a</key>") ? 0 : 1;
            return !converted && error.contains(reason) ? 0 : 2;
        }, testsupport::RunawayGuardBytes());
        // Checked apart from the exit code, because a child ended by a signal has no exit code of
        // its own.
        EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
        EXPECT_EQ(outcome.exitCode, 0);
        std::cout << c.what << ": peak " << outcome.peakKiB << " KiB\n";
        // AddressSanitizer needs much memory of its own, so the 256 MiB limit is applied only
        // without it.
        if (!testsupport::AddressSanitizerBuild()) {
            EXPECT_LT(outcome.peakKiB, 256 * 1024) << "peak " << outcome.peakKiB << " KiB";
        }
    }
}

} // namespace
