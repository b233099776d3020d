// `cmake --install` into a temporary prefix (with a space and a "$" in its path): the bundles' layout, the links in
// bin/, the desktop entry (checked by desktop-file-validate) and its icon; then the installed programs run: Orrimo
// starts offscreen, the daemon of its bundle is found and runs, and the installed Tessaly starts its own daemon.
#include "platform/files/bundle.h"
#include "platform/files/user_folders.h"
#include "support/wait.h"
#include "tools/launcher/staged_tessaly.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <gtest/gtest.h>

namespace {

class InstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        ASSERT_TRUE(m_dir.isValid());
        install(prefix());
    }

    // Runs `cmake --install` of the build into `installPrefix`, under `destdir` when one is given.
    static void install(const QString& installPrefix, const QString& destdir = QString())
    {
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("DESTDIR"));
        if (!destdir.isEmpty())
            environment.insert(QStringLiteral("DESTDIR"), destdir);
        install.setProcessEnvironment(environment);
        install.start(
            QStringLiteral(ORRIMO_CMAKE_COMMAND),
            {QStringLiteral("--install"), QStringLiteral(ORRIMO_BUILD_DIR), QStringLiteral("--prefix"), installPrefix});
        ASSERT_TRUE(install.waitForFinished(120000));
        ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
    }
    void TearDown() override
    {
        tessalytest::StopDaemonsUnder(m_dir.path());
        platform::SetApplicationFolderForTests(QString());
    }

    QString prefix() const { return m_dir.path() + QStringLiteral("/Install $Prefix"); }
    QString bundles() const { return prefix() + QStringLiteral("/lib/orrimo"); }

    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/orrimo install XXXXXX")};
};

bool isExecutableFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// The Exec key's program, undoing the entry's escapes: "\\" in the value, then the quoting's "\x".
QString execProgram(const QString& entry)
{
    for (const QString& line : entry.split(u'\n')) {
        if (!line.startsWith(QStringLiteral("Exec=")))
            continue;
        QString value = line.mid(5).replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
        if (!value.startsWith(u'"') || !value.endsWith(u'"'))
            return QString();
        value = value.mid(1, value.size() - 2);
        QString program;
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] == u'\\' && i + 1 < value.size())
                ++i;
            program.append(value[i]);
        }
        return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    return QString();
}

TEST_F(InstallTest, LaysOutTheBundlesTheLinksAndAValidDesktopEntry)
{
    for (const char* program : {"Orrimo.app/Orrimo", "Orrimo.app/Daemon Orrimo/Daemon Orrimo", "Tessaly.app/Tessaly",
                                "Tessaly.app/Daemon Orrimo/Daemon Orrimo", "PrefsMover.app/PrefsMover"}) {
        SCOPED_TRACE(program);
        EXPECT_TRUE(isExecutableFile(bundles() + u'/' + QString::fromLatin1(program)));
    }
    for (const char* lib : {"Orrimo.app/Daemon Orrimo/lib", "Tessaly.app/Daemon Orrimo/lib"})
        EXPECT_TRUE(QFileInfo(bundles() + u'/' + QString::fromLatin1(lib)).isDir()) << lib;
    const struct
    {
        const char* link;
        const char* program;
    } links[] = {{"orrimo", "Orrimo.app/Orrimo"},
                 {"tessaly", "Tessaly.app/Tessaly"},
                 {"prefsmover", "PrefsMover.app/PrefsMover"}};
    for (const auto& l : links) {
        SCOPED_TRACE(l.link);
        const QFileInfo link(prefix() + QStringLiteral("/bin/") + QString::fromLatin1(l.link));
        EXPECT_TRUE(link.isSymLink());
        EXPECT_EQ(link.canonicalFilePath(),
                  QFileInfo(bundles() + u'/' + QString::fromLatin1(l.program)).canonicalFilePath());
    }

    const QString entryPath = prefix() + QStringLiteral("/share/applications/orrimo.desktop");
    QProcess validate;
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(QStringLiteral("desktop-file-validate"), {entryPath});
    ASSERT_TRUE(validate.waitForFinished(30000)) << "desktop-file-validate (package desktop-file-utils) is missing";
    EXPECT_EQ(validate.exitCode(), 0);
    EXPECT_EQ(validate.readAll(), QByteArray());

    QFile entry(entryPath);
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_EQ(execProgram(text), bundles() + QStringLiteral("/Orrimo.app/Orrimo"));
    EXPECT_TRUE(text.contains(QStringLiteral("\nIcon=orrimo\n")));
    const QImage icon(prefix() + QStringLiteral("/share/icons/hicolor/48x48/apps/orrimo.png"));
    EXPECT_EQ(icon.size(), QSize(48, 48));
}

// install_manifest.txt lists every file and link the install wrote, those its own code writes (the links in bin/,
// the desktop entry) included, so that removing the listed files uninstalls everything. A staged install
// (DESTDIR) lists them all as CMake does, by their paths under the prefix, without the staging folder.
TEST_F(InstallTest, TheManifestListsEveryFileAndLinkInstalled)
{
    const struct
    {
        const char* name;
        QString stage; // DESTDIR; empty: none
        QString prefix;
    } cases[] = {
        {"into the prefix", QString(), prefix()},
        {"staged", m_dir.path() + QStringLiteral("/stage dir/"), QStringLiteral("/opt/orrimo test")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.stage.isEmpty())
            install(c.prefix, c.stage);
        QFile manifest(QStringLiteral(ORRIMO_BUILD_DIR "/install_manifest.txt"));
        ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
        QStringList listed = QString::fromUtf8(manifest.readAll()).split(u'\n', Qt::SkipEmptyParts);
        const QString root = QDir::cleanPath(c.stage + c.prefix);
        QStringList installed;
        QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            installed << c.prefix + it.next().mid(root.size());
        listed.sort();
        installed.sort();
        EXPECT_EQ(listed, installed);
        for (const char* written :
             {"/bin/orrimo", "/bin/tessaly", "/bin/prefsmover", "/share/applications/orrimo.desktop"})
            EXPECT_TRUE(listed.contains(c.prefix + QLatin1String(written))) << written;
    }
}

TEST_F(InstallTest, TheInstalledProgramsRunAndFindTheirDaemons)
{
    ASSERT_TRUE(tessalytest::DaemonsUnder(m_dir.path()).isEmpty());
    QFile prefs(platform::SpecialFolder::PreferencesFile().path());
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly | QIODevice::Truncate));
    prefs.write(tessalytest::kOneConfiguration);
    prefs.close();

    // Orrimo, started through its link in bin/, opens its window offscreen with a fresh configuration folder.
    const QString config = m_dir.path() + QStringLiteral("/orrimo config");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    QProcess orrimo;
    orrimo.setProcessEnvironment(environment);
    orrimo.setProcessChannelMode(QProcess::ForwardedChannels);
    orrimo.start(prefix() + QStringLiteral("/bin/orrimo"), {});
    ASSERT_TRUE(orrimo.waitForStarted(10000));
    EXPECT_TRUE(testsupport::waitUntil([&] { return QFileInfo(config + QStringLiteral("/Orrimo")).isDir(); }, 30000))
        << "Orrimo did not reach its window's opening";
    EXPECT_EQ(orrimo.state(), QProcess::Running) << "Orrimo ended: " << orrimo.exitCode();
    orrimo.kill();
    orrimo.waitForFinished(10000);

    // The daemon of Orrimo's bundle, looked up as the programs look it up, runs from the installed tree.
    platform::SetApplicationFolderForTests(bundles());
    const platform::FolderItem daemon = platform::BundledDaemon(QStringLiteral("Orrimo.app"));
    ASSERT_FALSE(daemon.isNull());
    EXPECT_EQ(daemon.path(), bundles() + QStringLiteral("/Orrimo.app/Daemon Orrimo/Daemon Orrimo"));
    QProcess start;
    start.start(daemon.path(), {});
    ASSERT_TRUE(start.waitForFinished(10000));
    EXPECT_EQ(start.exitCode(), 0);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return tessalytest::DaemonsUnder(bundles() + QStringLiteral("/Orrimo.app")).size() == 1; }));
    tessalytest::StopDaemonsUnder(m_dir.path());

    // The installed Tessaly, through its link, starts the daemon of its own bundle and quits with 0.
    QProcess tessaly;
    tessaly.setProcessChannelMode(QProcess::ForwardedChannels);
    tessaly.start(prefix() + QStringLiteral("/bin/tessaly"), {});
    ASSERT_TRUE(tessaly.waitForFinished(20000));
    EXPECT_EQ(tessaly.exitCode(), 0);
    EXPECT_TRUE(testsupport::waitUntil(
        [&] { return tessalytest::DaemonsUnder(bundles() + QStringLiteral("/Tessaly.app")).size() == 1; }));
}

TEST_F(InstallTest, TheViewerFolderIsInOrrimosBundle)
{
    if (!QFileInfo(QStringLiteral(ORRIMO_SOURCE_DIR "/resources/phpicalendar-2.24")).isDir())
        GTEST_SKIP() << "the source tree has no viewer folder resources/phpicalendar-2.24 yet";
    EXPECT_TRUE(QFileInfo(bundles() + QStringLiteral("/Orrimo.app/phpicalendar-2.24/config.inc.php")).isFile());
}

} // namespace
