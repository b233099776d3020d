// The application's start values, and the path resolution every stored local path goes through.
#include "startup_fixture.h"

#include "app/startup/paths.h"

#include "platform/timer/timer.h"
#include <QProgressBar>

#include <cmath>
#include <gtest/gtest.h>

// Checks the state the application starts with and how paths resolve. AppEventOpen fills the
// version globals, constants and pictures without a window, so the first test needs no temporary
// HOME. The other two create a TempHome before anything else, so that it outlives the window and
// the files they work on.
TEST(AppOpen, VersionTextAndNumber)
{
    // The number is major * 100 + minor + patch / 100, so different versions can share one:
    // 2.0.150 gives 200 + 1.5 and 2.1.50 gives 201 + 0.5, both 201.5.
    const struct
    {
        const char* text;
        const char* version;
        double number;
    } cases[] = {
        {"2.1.3", "2.1.3", double(201.03f)}, {"2.0.0", "2.0.0", 200.0},   {"1.100.0", "1.100.0", 200.0},
        {"2.0.150", "2.0.150", 201.5},       {"2.1.50", "2.1.50", 201.5}, {"3", "3.0.0", 300.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        orrimo::AppEventOpen(orrimo::ParseAppVersion(QString::fromLatin1(c.text)));
        EXPECT_EQ(orrimo::Globals::version, QString::fromLatin1(c.version));
        EXPECT_EQ(double(orrimo::Globals::versionnum), c.number);
    }
    // The value is the float nearest to 201.03, written out as a double. A sum kept in double
    // precision would not match it.
    EXPECT_EQ(double(orrimo::VersionNumber({2, 1, 3})), 201.02999877929688);
    EXPECT_EQ(orrimo::Globals::version_PHPiCalendar, QStringLiteral("2.24"));
    EXPECT_EQ(orrimo::Globals::namePHPiCalendar, QStringLiteral("phpicalendar-2.24"));
    EXPECT_EQ(orrimo::Globals::sizepourftp, 2370);
    for (const auto& picture :
         {orrimo::Globals::folderpict, orrimo::Globals::filepict, orrimo::Globals::icalpict, orrimo::Globals::rienpict,
          orrimo::Globals::OKpict, orrimo::Globals::failedpict, orrimo::Globals::updatepict}) {
        ASSERT_TRUE(picture);
        EXPECT_FALSE(picture->Pic.isNull());
    }
    EXPECT_EQ(orrimo::Globals::folderpict->Left, 5);
    EXPECT_EQ(orrimo::Globals::OKpict->Left, 20);
}

TEST(AppOpen, StartUpSetsTheInstallBarAndTheWindowGlobals)
{
    testsupport::TempHome home;
    startuptest::StartedWindow w;
    EXPECT_EQ(orrimo::Globals::windencours, &*w);
    EXPECT_EQ(orrimo::Globals::wy, &*w);
    EXPECT_TRUE(orrimo::Globals::prefs);
    EXPECT_EQ(w->control<QProgressBar>(QStringLiteral("PBInstall"))->maximum(), 2370);
    EXPECT_FALSE(w->timer(QStringLiteral("TimerStatus"))->isRunning());
    EXPECT_TRUE(w->timer(QStringLiteral("CheckiCalPref"))->isRunning());
}

TEST(Paths, FolderItemFromPath)
{
    testsupport::TempHome home;
    const QString folder =
        startuptest::makeCalendar(QDir::homePath() + QStringLiteral("/cals"), QStringLiteral("a.ics"));
    // A path resolves when its parent folder exists, even if the file does not: gone.ics gives an
    // item that does not exist, while missing/a.ics gives a null item. Relative and empty paths,
    // and one with a NUL inside, are null as well.
    const struct
    {
        QString path;
        bool resolves;
        bool exists;
    } cases[] = {
        {folder + QStringLiteral("a.ics"), true, true},
        {folder + QStringLiteral("gone.ics"), true, false},
        {folder, true, true},
        {QDir::homePath() + QStringLiteral("/missing/a.ics"), false, false},
        {QStringLiteral("cals/a.ics"), false, false},
        {QString(), false, false},
        {QStringLiteral("/"), true, true},
        {folder + QStringLiteral("a") + QChar(0) + QStringLiteral(".ics"), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const platform::FolderItem item = ::folderitemfrompath(c.path);
        EXPECT_EQ(!item.isNull(), c.resolves);
        EXPECT_EQ(!item.isNull() && item.Exists(), c.exists);
    }
}
