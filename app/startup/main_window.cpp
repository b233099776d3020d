/*
 * Runs the window's start-up and shutdown. Opening prepares the globals and grid columns, reads
 * the preferences into model and controls, discovers calendars, then starts the first listing, the
 * install button and the version request through virtual methods that subclasses can fill. The
 * steps share the model inherited from Window1, and their order matters.
 */
#include "app/startup/main_window.h"

#include "app/publish/calendar_rows.h"
#include "app/publish/ical_scan.h"
#include "app/startup/discovery.h"
#include "app/startup/globals.h"
#include "app/startup/prefs_load.h"
#include "app/startup/prefs_save.h"
#include "app/startup/tab_store.h"
#include "platform/gui/style_grid.h"
#include "platform/gui/timer_mode.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>

namespace orrimo {

MainWindow::MainWindow(QWidget* parent) : Window1(parent) {}

bool MainWindow::SavePrefs()
{
    // The qualifier picks the free function, which the member of the same name would otherwise
    // hide.
    return orrimo::SavePrefs(*this);
}

void MainWindow::setGridColumns()
{
    auto* publish = control<gui::StyleGrid>(QStringLiteral("CaltoPublish"));
    publish->setCellFactoryID(2, gui::StyleGrid::CheckBoxCell);
    publish->setCellFactoryID(3, gui::StyleGrid::PictureCell);
    publish->setCellFactoryID(4, gui::StyleGrid::ProgressCell);
    publish->setCellFactoryID(5, gui::StyleGrid::PictureCell);
    const int widths[] = {150, 60, 60, 104, 60};
    for (int col = 1; col <= 5; ++col)
        publish->setColWidth(col, widths[col - 1]);
    const char* titles[] = {"Calendar name", "Publish", "Status", "Progress", "Modified"};
    for (int col = 1; col <= 5; ++col)
        publish->setHeaderTitle(col, QString::fromLatin1(titles[col - 1]));

    auto* server = control<gui::StyleGrid>(QStringLiteral("ListBox_server"));
    server->setCellFactoryID(1, gui::StyleGrid::PictureCell);
    server->setColWidth(1, 25);
    server->setColWidth(2, 309);

    auto* remove = control<gui::StyleGrid>(QStringLiteral("ListBox_remove"));
    const char* removeTitles[] = {"Calendar", "Size", "Date", "Hour"};
    for (int col = 1; col <= 4; ++col)
        remove->setHeaderTitle(col, QString::fromLatin1(removeTitles[col - 1]));
}

void MainWindow::Event_Open()
{
    Globals::wy = this;
    // Globals::sizepourftp must already be set; AppEventOpen does that before the window is
    // opened.
    control<QProgressBar>(QStringLiteral("PBInstall"))->setMaximum(Globals::sizepourftp);
    setGridColumns();
    Globals::windencours = this;

    const QString setAside = OpenPreferences();
    LoadUploadSettings(*this);
    LoadSmtpRules(*this);
    const QList<int> dropped = LoadCalendarList(*this);
    LoadConfigurations(*this);
    // The marks sit in the configurations and the dropped positions come from the calendar list,
    // so both must be loaded first.
    DropPublishMarks(*this, dropped);
    // Follows the stored list because loading a non-empty one clears the grid, which would lose
    // rows discovered earlier.
    DiscoverCalendars(*this);
    if (!setAside.isEmpty())
        control<QLabel>(QStringLiteral("StaticText1"), 6)->setText(setAside);
    endOfStartup();
}

void MainWindow::endOfStartup()
{
    // at(0) relies on LoadConfigurations, which leaves at least one configuration. Protocol 0
    // needs server, path, login and password filled in before the listing starts; another value
    // lists at once.
    if (protocole.at(0) == 0) {
        bool filled = true;
        for (const char* name : {"iPHPServer", "iPHPPath", "iPHPLogin", "iPHPpassword"})
            if (control<QLineEdit>(QString::fromLatin1(name))->text().isEmpty())
                filled = false;
        if (filled)
            browseserverpush();
    } else {
        browseserverpush();
    }
    allowInstall();
    RequestVersionPage();
    gui::setTimerMode(*timer(QStringLiteral("TimerStatus")), 0);
}

void MainWindow::Event_Close()
{
    // SavePrefs writes from the model, so edits in the shown tab have to reach it first.
    StoreShownTab(*this);
    SavePrefs();
}

void MainWindow::CheckiCalPref_Action()
{
    if (CheckiCalPrefTick(*this) && UploadTabShown(*this))
        showpublish();
}

} // namespace orrimo
