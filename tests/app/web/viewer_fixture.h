#pragma once
// The main window with a viewer folder of the tests' own in its bundle ("Orrimo.app/phpicalendar-2.24" in a
// temporary application folder), on a temporary HOME; FTP servers on port 21 of 127.0.16.x.
#include "tests/app/publish/browser_fixture.h"

#include "app/window/window_tabs.h"
#include "platform/files/bundle.h"
#include "support/umask_scope.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace viewertest {

using namespace browsertest;
using namespace publishtest;

// A settings file holding the ten default assignments, with other lines around them.
inline const QByteArray kShippedSettings = "<?php\n"
                                           "$default_view \t\t\t= 'day';\n"
                                           "$language \t\t\t\t= 'English';\n"
                                           "$week_start_day \t\t= 'Sunday';\n"
                                           "$week_length\t\t\t= '7';\n"
                                           "$day_start \t\t\t\t= '0700';\n"
                                           "$day_end\t\t\t\t= '2300';\n"
                                           "$gridLength \t\t\t= '15';\n"
                                           "$charset\t\t\t\t= 'UTF-8';\n"
                                           "$timezone\t\t\t\t\t= '';\n"
                                           "$support_ical\t\t\t= 'no';\n"
                                           "$list_webcals = array();\n"
                                           "?>\n";

// The settings file the application ships in its viewer folder.
inline QByteArray shippedSettings()
{
    static const QByteArray bytes =
        startuptest::readBytes(QStringLiteral(ORRIMO_SOURCE_DIR "/resources/phpicalendar-2.24/config.inc.php"));
    return bytes;
}

// The files of the tests' viewer folder (relative path -> bytes); a name beginning with "." is never installed
// locally.
inline QList<QPair<QString, QByteArray>> viewerFiles()
{
    return {
        {"config.inc.php", shippedSettings()},         {"index.php", "<?php echo 'viewer';\n"},
        {"calendars/index.html", "<!doctype html>\n"}, {"lib/ical.php", "<?php // parser\n"},
        {"lib/views/week.php", "<?php // week\n"},     {".hidden", "not installed\n"},
    };
}

inline int fileMode(const QString& path)
{
    return startuptest::unixMode(path);
}

class ViewerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bundleViewer = appFolder.path() + "/Orrimo.app/phpicalendar-2.24";
        writeViewer(bundleViewer);
        platform::SetApplicationFolderForTests(appFolder.path());
    }
    void TearDown() override { platform::SetApplicationFolderForTests(QString()); }

    static void writeViewer(const QString& folder)
    {
        for (const auto& [name, bytes] : viewerFiles())
            startuptest::writeBytes(folder + u'/' + name, bytes);
    }

    // Configuration c publishes by FTP to `server` into `path`.
    static void setFtpConfig(orrimo::Window1& w, int c, const FtpTestServer& server, const QString& path,
                             const QString& password = QString())
    {
        w.protocole[c] = 0;
        w.server[c] = server.host();
        w.login[c] = server.user();
        w.password[c] = password.isEmpty() ? server.password() : password;
        w.path[c] = path;
        w.passive[c] = true;
        w.Timeout[c] = 10;
    }

    static void setLocalConfig(orrimo::Window1& w, int c, const QString& path)
    {
        w.protocole[c] = 1;
        w.path[c] = path;
    }

    testsupport::UmaskScope mask{022};
    testsupport::TempHome home;
    QTemporaryDir appFolder;
    QString bundleViewer;
};

} // namespace viewertest
