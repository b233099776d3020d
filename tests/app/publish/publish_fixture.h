#pragma once
// A started main window on a temporary HOME with named configurations and calendar files, for the tests of the
// calendar list, the publish grid and "Upload All".
#include "tests/app/startup/startup_fixture.h"

#include "app/publish/calendar_rows.h"
#include "app/startup/config_model.h"
#include "app/startup/globals.h"
#include "platform/gui/style_grid.h"
#include "platform/gui/tab_panel.h"
#include "support/file_time.h"
#include "support/ftp_test_server.h"
#include "support/wait.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <optional>

namespace publishtest {

// An iCalendar text with CR LF line ends and a line folded with a TAB, and the upload copy it gives.
inline const QByteArray kCalendar = "BEGIN:VCALENDAR\r\nX-WR-CALNAME:Caf\xc3\xa9\r\nDESCRIPTION:long\r\n\tfolded\r\n"
                                    "END:VCALENDAR\r\n";
inline const QByteArray kCalendarCopy = "BEGIN:VCALENDAR\nX-WR-CALNAME:Caf\xc3\xa9\nDESCRIPTION:long\n\tfolded\n"
                                        "END:VCALENDAR\n";

// Configuration c publishes by FTP into `path` of `server` (its user and password), with a time-out of 10 s.
inline void configureFtp(orrimo::Window1& w, int c, const testsupport::FtpTestServer& server, const QString& path,
                         bool passive = true)
{
    w.server[c] = server.host();
    w.login[c] = server.user();
    w.password[c] = server.password();
    w.path[c] = path;
    w.passive[c] = passive;
    w.protocole[c] = 0;
    w.Timeout[c] = 10;
}

class PublishWindow
{
public:
    explicit PublishWindow(const QStringList& configNames)
    {
        startuptest::writePrefs([&](plistDict& r) {
            r.SetInteger(QStringLiteral("ConfigNumber"), int(configNames.size()));
            startuptest::putList(r, QStringLiteral("ConfigName"), configNames);
        });
        m_window.emplace();
    }

    orrimo::Window1& operator*() { return **m_window; }
    orrimo::Window1* operator->() { return &**m_window; }

    // A calendar file under HOME/cals with kCalendar, listed as a row with the given upload name. It is dated a
    // minute ago, as a calendar written before the run: a file written in the second of its copy stays due.
    int addCalendar(const QString& uploadName, const QByteArray& content = kCalendar)
    {
        const QString folder = QDir::homePath() + QStringLiteral("/cals/");
        const QString path = folder + uploadName + QStringLiteral(" file.ics");
        startuptest::writeBytes(path, content);
        testsupport::setModificationStamp(path, QDateTime::currentSecsSinceEpoch() - 60, 0);
        orrimo::AppendCalendarRow(**this, folder, uploadName + QStringLiteral(" file.ics"), uploadName);
        return orrimo::CalendarRowCount(**this);
    }

    void enterUploadTab() { (*this)->TabPanel1()->setValue(3); }

    gui::StyleGrid* grid(const char* name) { return (*this)->control<gui::StyleGrid>(QString::fromLatin1(name)); }
    QString messageLine() { return (*this)->control<QLabel>(QStringLiteral("StaticText1"), 8)->text(); }
    QPushButton* uploadButton() { return (*this)->control<QPushButton>(QStringLiteral("UpLoadAll")); }

    // Clicks "Upload All" and waits until the run has ended (the button is enabled again).
    bool uploadAll(int timeoutMs = 20000)
    {
        uploadButton()->click();
        return testsupport::waitUntil([this] { return uploadButton()->isEnabled(); }, timeoutMs);
    }

    // Whether row r of the publish grid shows `picture` in its "Status" column.
    bool statusShows(int r, const std::shared_ptr<const orrimo::GridPicture>& picture)
    {
        return grid("CaltoPublish")->CellPicture(3, r).toImage() == picture->Pic.toImage();
    }

private:
    std::optional<startuptest::StartedWindow> m_window;
};

} // namespace publishtest
