// A preferences file the window cannot read for a reason that is not its own (its temporary folder refused, not
// writable or full, its open refused, its reads failing, the window lock not to be had) is sound as far as anyone
// knows: the window names the cause in a message box and ends, the file keeping every byte and its time, nothing
// set aside and nothing saved. Only a file whose own bytes are not a property list, or that is not a regular
// file, is set aside.
#include "startup_fixture.h"

#include "app/startup/prefs_load.h"
#include "platform/binaryplist/binary_plist.h"
#include "platform/files/file_times.h"
#include "support/full_file_system.h"
#include "support/owner_permissions.h"

#include <QLabel>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace startuptest;

namespace {

// "Orrimo 2.plist" in binary form with one configuration, "Home": reading it needs the temporary folder, where
// its XML copy is made.
void writeBinaryPrefs()
{
    writePrefs([](plistDict& r) {
        r.SetInteger(QStringLiteral("ConfigNumber"), 1);
        putList(r, QStringLiteral("ConfigName"), {QStringLiteral("Home")});
        putList(r, QStringLiteral("Password"), {QStringLiteral("secret")});
    });
    QByteArray binary;
    QString error;
    ASSERT_TRUE(platform::binaryplist::XmlToBinary(readBytes(prefsPath()), &binary, &error)) << qPrintable(error);
    writeBytes(prefsPath(), binary);
}

QString temporaryFolder()
{
    return qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Orrimo/tmp");
}

QString preferencesFolder()
{
    return QFileInfo(prefsPath()).path();
}

// What stands at the preferences path: a link's target, or a file's bytes, and the file's identity and time.
struct Entry
{
    QString linkTarget;
    QByteArray bytes;
    platform::FileIdentity identity;
    bool operator==(const Entry&) const = default;
};

Entry entryAtPrefsPath()
{
    Entry e;
    const QFileInfo info(prefsPath());
    e.linkTarget = info.isSymLink() ? info.symLinkTarget() : QString();
    if (info.isFile() && !info.isSymLink())
        e.bytes = readBytes(prefsPath());
    e.identity = platform::IdentityAt(prefsPath());
    return e;
}

QStringList setAside()
{
    return QDir(preferencesFolder())
        .entryList({orrimo::UnreadableFileName(QStringLiteral("*"))}, QDir::AllEntries | QDir::System);
}

// What a case keeps alive while the window starts (a mount, capabilities left out), and why it cannot be made here.
struct Hold
{
    std::shared_ptr<void> object;
    QString skip;
};

Hold mountOnTemporaryFolder(bool fill, bool readOnly)
{
    auto disk = std::make_shared<testsupport::FullFileSystem>(temporaryFolder());
    if (!disk->mounted())
        return {nullptr, disk->skipReason()};
    if (fill)
        disk->fill();
    if (readOnly && !disk->makeReadOnly())
        return {nullptr, disk->skipReason()};
    return {disk, QString()};
}

struct Case
{
    const char* what;
    std::function<void()> prepare; // changes files, before the entry at the preferences path is looked at
    std::function<Hold()> hold;    // what must stand while the window starts
    const char* reason;            // in the message box, or (set aside) nothing
    bool setsAside;
};

} // namespace

TEST(PrefsLoadFailures, AFileThatCannotBeReadNowIsLeftAsItIsAndTheWindowEnds)
{
    const auto nothing = [] { return Hold{}; };
    const auto linkTemporaryFolder = [] {
        const QString elsewhere = QDir::homePath() + QStringLiteral("/elsewhere");
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(temporaryFolder()).path()));
        ASSERT_TRUE(QFile::link(elsewhere, temporaryFolder()));
    };
    const Case cases[] = {
        {"the temporary folder a symbolic link", linkTemporaryFolder, nothing, "is a symbolic link", false},
        {"the temporary folder another user's",
         [] {
             ASSERT_TRUE(QDir().mkpath(temporaryFolder()));
             if (::geteuid() == 0) {
                 ASSERT_EQ(::chown(QFile::encodeName(temporaryFolder()).constData(), 65534, 65534), 0);
             }
         },
         [] {
             return ::geteuid() == 0 ? Hold{} : Hold{nullptr, QStringLiteral("only root gives a folder away")};
         },
         "does not belong to you", false},
        {"the temporary folder read-only", [] {}, [] { return mountOnTemporaryFolder(false, true); },
         "Read-only file system", false},
        {"the temporary folder on a full disk", [] {}, [] { return mountOnTemporaryFolder(true, false); },
         "No space left on device", false},
        {"the file's open refused by its permissions",
         [] { ASSERT_TRUE(QFile::setPermissions(prefsPath(), QFileDevice::Permissions())); },
         [] {
             auto owner = std::make_shared<testsupport::OwnerPermissionsApply>();
             return owner->skipReason().isEmpty() ? Hold{owner, QString()} : Hold{nullptr, owner->skipReason()};
         },
         "Permission denied", false},
        // Reading /proc/self/mem from its start fails with EIO: address 0 is mapped in no process.
        {"the file's reads failing",
         [] {
             ASSERT_TRUE(QFile::remove(prefsPath()));
             ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), prefsPath()));
         },
         nothing, "Input/output error", false},
        {"the window lock file a folder",
         [] { ASSERT_TRUE(QDir().mkpath(preferencesFolder() + QStringLiteral("/Orrimo.window.lock"))); }, nothing,
         "Orrimo.window.lock: the lock file is not a regular file (a folder)", false},
        // The file's own bytes decide, before the temporary folder is even looked at.
        {"damaged binary bytes, the temporary folder a symbolic link",
         [&] {
             writeBytes(prefsPath(), QByteArray("bplist00 these bytes are no property list"));
             linkTemporaryFolder();
         },
         nothing, nullptr, true},
        {"a folder at the preferences path",
         [] {
             ASSERT_TRUE(QFile::remove(prefsPath()));
             ASSERT_TRUE(QDir().mkpath(prefsPath()));
         },
         nothing, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempHome home;
        writeBinaryPrefs();
        c.prepare();
        const Entry before = entryAtPrefsPath();
        const QStringList filesBefore = QDir(preferencesFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        {
            const Hold hold = c.hold();
            if (!hold.skip.isEmpty()) {
                std::printf("[ SKIPPED  ] %s: %s\n", c.what, qPrintable(hold.skip));
                continue;
            }
            MessageBoxes boxes;
            StartedWindow w;
            if (c.setsAside) {
                EXPECT_EQ(boxes.shown, QStringList());
                ASSERT_EQ(setAside().size(), 1);
                const QFileInfo kept(preferencesFolder() + QLatin1Char('/') + setAside().first());
                EXPECT_EQ(kept.isFile() ? readBytes(kept.filePath()) : QByteArray(), before.bytes);
                EXPECT_TRUE(w->control<QLabel>(QStringLiteral("StaticText1"), 6)->text().contains(setAside().first()));
                continue;
            }
            EXPECT_EQ(boxes.shown.size(), 1);
            const QString box = boxes.shown.value(0);
            EXPECT_TRUE(box.startsWith(orrimo::kPreferencesNotUsable)) << qPrintable(box);
            EXPECT_TRUE(box.contains(QString::fromLatin1(c.reason))) << qPrintable(box);
            // Closing what is left of the window saves nothing either.
            w->close();
            EXPECT_EQ(boxes.shown.size(), 1);
        }
        EXPECT_EQ(entryAtPrefsPath(), before);
        EXPECT_EQ(setAside(), QStringList());
        QStringList expected = filesBefore;
        if (!expected.contains(QStringLiteral("Orrimo.window.lock")))
            expected.append(QStringLiteral("Orrimo.window.lock"));
        expected.sort();
        EXPECT_EQ(QDir(preferencesFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), expected);
    }
}
