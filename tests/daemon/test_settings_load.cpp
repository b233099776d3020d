// The daemon's settings load and reload on real preferences files: the keys' defaults, the SMTP server choice,
// and what a reload keeps when the file changed, vanished, cannot be read or holds no configuration.
#include "daemon/settings_load.h"
#include "daemon/upload_pass.h"
#include "daemon_fixture.h"
#include "platform/mail/machine_address.h"
#include "support/binary_plist_builder.h"

#include <gtest/gtest.h>

using namespace daemontest;
using namespace orrimo::daemon;

namespace {

const QString kJob = QStringLiteral("Orrimo application: ");

PrefsSetup oneConfiguration()
{
    PrefsSetup setup;
    setup.calendars = {
        {QStringLiteral("/nowhere/"), QStringLiteral("A.ics"), QStringLiteral("A"), QStringLiteral("42")}};
    ConfigSetup c;
    c.server = QStringLiteral("127.0.11.9");
    c.marks = QStringLiteral("F");
    setup.configs = {c};
    return setup;
}

class SettingsLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetMachineAddressProvider([] { return QStringLiteral("192.168.5.7"); });
    }
    void TearDown() override { platform::SetMachineAddressProvider({}); }

    testsupport::TempHome home;
    LogRecorder log;
};

// A file of an older version (no rules): its single server becomes the choice, with the port as text; missing
// per-item keys read their defaults; a negative count reads as none; the old placeholder name is renamed at
// start-up only.
TEST_F(SettingsLoadTest, StartUpReadsDefaultsAndTheSingleServerOfOlderFiles)
{
    writePrefs(oneConfiguration());
    editPrefs([](plistDict& r) {
        r.SetInteger(QStringLiteral("configSMTP"), 0);
        r.SetString(QStringLiteral("SMTP_Server"), QStringLiteral("mail.example.test"));
        r.SetString(QStringLiteral("SMTP_Port"), QStringLiteral(" 587 "));
        r.SetInteger(QStringLiteral("CalendarsNumber"), -3);
        r.child(QStringLiteral("Email_Message"))->SetString(QStringLiteral("1"), QStringLiteral("See %URLadress%\x01"));
        r.Remove(QStringLiteral("Email_Subject"));
        r.Remove(QStringLiteral("UploadTime"));
    });
    DaemonHarness h;
    ASSERT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::Loaded);
    EXPECT_EQ(h.g.EmailSMTP, QStringLiteral("mail.example.test"));
    EXPECT_EQ(h.g.EmailPort, QStringLiteral("587"));
    EXPECT_EQ(h.g.nbcalendrier(), 0);
    EXPECT_EQ(h.g.uploadTime, 30);
    ASSERT_EQ(h.g.nbconfig(), 1);
    EXPECT_EQ(h.g.configs[0].subject_email, QStringLiteral("Calendars have been modified"));
    EXPECT_EQ(h.g.configs[0].message_email, QStringLiteral("See %configURL%"));
    EXPECT_TRUE(h.g.configs[0].EmailChanged);

    // A reload keeps the old placeholder as the file has it.
    markPrefsChanged();
    RunUploadPass(h.g);
    EXPECT_EQ(h.g.configs[0].message_email, QStringLiteral("See %URLadress%"));
}

// The rules are tried in order against the machine's address; with none fitting, start-up leaves the server
// empty and a reload keeps the previous choice.
TEST_F(SettingsLoadTest, SmtpRuleChoiceAtStartUpAndReload)
{
    writePrefs(oneConfiguration());
    editPrefs([](plistDict& r) {
        r.SetInteger(QStringLiteral("configSMTP"), 2);
        r.child(QStringLiteral("IP1"))->SetString(QStringLiteral("1"), QStringLiteral("10"));
        r.child(QStringLiteral("serverSMTP"))->SetString(QStringLiteral("1"), QStringLiteral("office.test"));
        r.child(QStringLiteral("IP1"))->SetString(QStringLiteral("2"), QStringLiteral("192"));
        r.child(QStringLiteral("IP3"))->SetString(QStringLiteral("2"), QStringLiteral("005"));
        r.child(QStringLiteral("serverSMTP"))->SetString(QStringLiteral("2"), QStringLiteral("home.test"));
        r.child(QStringLiteral("portSMTP"))->SetInteger(QStringLiteral("2"), 2525);
    });
    DaemonHarness h;
    ASSERT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::Loaded);
    EXPECT_EQ(h.g.EmailSMTP, QStringLiteral("home.test"));
    EXPECT_EQ(h.g.EmailPort, QStringLiteral("2525"));

    platform::SetMachineAddressProvider([] { return QStringLiteral("172.16.0.1"); });
    markPrefsChanged();
    RunUploadPass(h.g);
    EXPECT_EQ(h.g.EmailSMTP, QStringLiteral("home.test"));

    DaemonHarness fresh;
    ASSERT_EQ(LoadSettings(fresh.g, LoadKind::StartUp), LoadResult::Loaded);
    EXPECT_TRUE(fresh.g.EmailSMTP.isEmpty());
    EXPECT_TRUE(fresh.g.EmailPort.isEmpty());
}

// What the reload at the start of a pass does with the file as it finds it. A file that cannot be used keeps
// the settings and says why in the log.
TEST_F(SettingsLoadTest, ReloadKeepsSettingsUnlessTheFileParsedCleanly)
{
    struct Case
    {
        const char* name;
        std::function<void()> change;
        int quitStatus; // -100: the daemon goes on
        int configsAfter;
        QStringList logLines; // what the pass logs (a line ending in "…" stands for any line with that start)
    };
    const QByteArray garbage = "this is not a property list\n";
    const QString kUnreadable = QStringLiteral("Daemon Orrimo: Preferences cannot be read: ");
    const QString kKept = QStringLiteral("; keeping the previous settings");
    auto storing = [](const char* key, int value) {
        return [=] {
            editPrefs([&](plistDict& r) { r.SetInteger(QString::fromLatin1(key), value); });
            markPrefsChanged();
        };
    };
    const Case cases[] = {
        {"touched only", [] { markPrefsChanged(); }, -100, 1, {kJob + "Preferences have been changed"}},
        {"a second configuration",
         [] {
             editPrefs([](plistDict& r) {
                 r.SetInteger(QStringLiteral("ConfigNumber"), 2);
                 r.child(QStringLiteral("ConfigName"))->SetString(QStringLiteral("2"), QStringLiteral("Two"));
             });
             markPrefsChanged();
         },
         -100,
         2,
         {kJob + "Preferences have been changed"}},
        {"not a property list", [&] { writeBytes(prefsPath(), garbage), markPrefsChanged(); }, -100, 1,
         {kUnreadable + "Not a plist file" + kKept}},
        {"cut short",
         [] {
             QByteArray bytes = readBytes(prefsPath());
             writeBytes(prefsPath(), bytes.left(bytes.size() / 2));
             markPrefsChanged();
         },
         -100,
         1,
         {kUnreadable + "Unexpected end of file at line …"}},
        {"binary nested 100,000 levels deep",
         [] { writeBytes(prefsPath(), testsupport::DeeplyNestedBinaryPlist(100000)), markPrefsChanged(); }, -100, 1,
         {kUnreadable + "Could not convert the binary property list " + prefsPath() +
          ": nested deeper than 256 levels" + kKept}},
        {"CalendarsNumber 2,000,000", storing("CalendarsNumber", 2000000), -100, 1,
         {kUnreadable + "CalendarsNumber is 2000000, more than 10000" + kKept}},
        {"ConfigNumber 10,001", storing("ConfigNumber", 10001), -100, 1,
         {kUnreadable + "ConfigNumber is 10001, more than 10000" + kKept}},
        {"ConfigNumber 10,000 with one configuration stored", storing("ConfigNumber", 10000), -100, 1,
         {kJob + "Preferences have been changed"}},
        {"missing", [] { QFile::remove(prefsPath()); }, -100, 1, {}},
        {"no configuration",
         [] {
             editPrefs([](plistDict& r) { r.SetInteger(QStringLiteral("ConfigNumber"), 0); });
             markPrefsChanged();
         },
         0,
         0,
         {kJob + "Preferences have been changed", "Daemon Orrimo: No config is found"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writePrefs(oneConfiguration());
        DaemonHarness h;
        ASSERT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::Loaded);
        c.change();
        log.lines.clear();
        RunUploadPass(h.g);
        EXPECT_EQ(h.quitStatus, c.quitStatus);
        EXPECT_EQ(h.g.nbconfig(), c.configsAfter);
        EXPECT_EQ(h.g.nbcalendrier(), 1);
        ASSERT_EQ(log.lines.size(), c.logLines.size()) << qPrintable(log.lines.join(u'\n'));
        for (qsizetype i = 0; i < log.lines.size(); ++i) {
            const QString& expected = c.logLines[i];
            if (expected.endsWith(u'…'))
                EXPECT_TRUE(log.lines[i].startsWith(expected.chopped(1))) << qPrintable(log.lines[i]);
            else
                EXPECT_EQ(log.lines[i], expected);
        }
    }
}

// A file without configuration ends the daemon at start-up; the line is written only when the file asks for
// the log.
TEST_F(SettingsLoadTest, NoConfigurationAtStartUp)
{
    for (const bool logOn : {true, false}) {
        SCOPED_TRACE(logOn);
        PrefsSetup setup = oneConfiguration();
        setup.configs.clear();
        setup.log = logOn;
        writePrefs(setup);
        log.lines.clear();
        log.levels.clear();
        DaemonHarness h;
        EXPECT_EQ(LoadSettings(h.g, LoadKind::StartUp), LoadResult::NoConfiguration);
        EXPECT_EQ(log.lines,
                  logOn ? QStringList{QStringLiteral("Daemon Orrimo: No configs are found")} : QStringList{});
        // (Sizes first: Qt 6.4 compares two empty lists with a null pointer, which the sanitizer run rejects.)
        ASSERT_EQ(log.levels.size(), logOn ? 1 : 0);
        if (logOn) {
            EXPECT_EQ(log.levels.first(), 1006);
        }
    }
}

} // namespace
