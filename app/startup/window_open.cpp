// The main window's Open and Close events: loading the preferences file into the model and the controls,
// calendar discovery and the end of start-up; storing the shown tab and saving on close.
#include "app/startup/discovery.h"
#include "app/startup/globals.h"
#include "app/startup/prefs_load.h"
#include "app/startup/prefs_save.h"
#include "app/startup/tab_store.h"
#include "app/window/cstyle_direct_editing.h"
#include "app/window/message_lines.h"
#include "app/window/window1.h"
#include "platform/gui/message_box.h"
#include "platform/gui/style_grid.h"
#include "platform/gui/tab_panel.h"
#include "platform/timer/timer.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>

namespace orrimo {

namespace {

void setGridColumns(Window1& w)
{
    auto* publish = w.control<gui::StyleGrid>(QStringLiteral("CaltoPublish"));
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

    auto* server = w.control<gui::StyleGrid>(QStringLiteral("ListBox_server"));
    server->setCellFactoryID(1, gui::StyleGrid::PictureCell);
    server->setColWidth(1, 25);
    server->setColWidth(2, 309);

    // The list of published files fills its 453 points like the other grids: 437 for the columns and 16 kept
    // for the vertical scroll bar.
    auto* remove = w.control<gui::StyleGrid>(QStringLiteral("ListBox_remove"));
    const char* removeTitles[] = {"Calendar", "Size", "Date", "Hour"};
    const int removeWidths[] = {217, 70, 90, 60};
    for (int col = 1; col <= 4; ++col) {
        remove->setHeaderTitle(col, QString::fromLatin1(removeTitles[col - 1]));
        remove->setColWidth(col, removeWidths[col - 1]);
    }
}

// The first configuration's folder is listed when it is in Local mode, or in FTP mode with its server, path,
// login and password all filled.
bool listAtStartup(Window1& w)
{
    if (w.protocole.at(0) != 0)
        return true;
    for (const char* name : {"iPHPServer", "iPHPPath", "iPHPLogin", "iPHPpassword"})
        if (w.control<QLineEdit>(QString::fromLatin1(name))->text().isEmpty())
            return false;
    return true;
}

} // namespace

bool Window1::SavePrefs()
{
    QString failure;
    const bool saved = orrimo::SavePrefs(*this, &failure);
    // Written after the handlers that fill the tab entered, which clear its message line; a save that works
    // again takes back what an earlier failure wrote there.
    QLabel* line = MessageLine(*this, TabPanel1()->Value());
    if (!failure.isEmpty())
        line->setText(kPrefsNotSaved + FailureReason(failure));
    else if (saved && line->text().startsWith(kPrefsNotSaved))
        line->clear();
    return saved;
}

void Window1::Event_Open()
{
    Globals::wy = this;
    control<QProgressBar>(QStringLiteral("PBInstall"))->setMaximum(Globals::sizepourftp);
    setGridColumns(*this);
    Globals::windencours = this;

    const PreferencesOpening opening = OpenPreferences(*this);
    if (!opening.refusal.isEmpty()) {
        // Nothing is loaded, so nothing is saved: the application's start ends the window. Its calendar watch
        // stops first, so that nothing runs on the empty window while the box waits.
        timer(QStringLiteral("CheckiCalPref"))->setMode(platform::Timer::ModeOff);
        gui::MsgBox(opening.refusal);
        return;
    }
    LoadUploadSettings(*this);
    LoadSmtpRules(*this);
    const QList<int> dropped = LoadCalendarList(*this);
    LoadConfigurations(*this);
    DropPublishMarks(*this, dropped);
    DiscoverCalendars(*this);
    if (!opening.setAside.isEmpty())
        control<QLabel>(QStringLiteral("StaticText1"), 6)->setText(opening.setAside);

    if (listAtStartup(*this))
        browseserverpush();
    allowInstall();
    RequestVersionPage();
    timer(QStringLiteral("TimerStatus"))->setMode(platform::Timer::ModeOff);
}

void Window1::Event_Close()
{
    // A window whose start refused the preferences has nothing to store or save.
    if (!Globals::prefs)
        return;
    // A "Rename as" edit still open is committed first, so that the save below writes it (the field would
    // otherwise lose its focus, and commit, only once the window is gone).
    auto* edition = control<CStyleDirectEditing>(QStringLiteral("Edition"));
    if (edition->editing())
        edition->DoneEditing();
    StoreShownTab(*this);
    // The application quits in any case: a failed save is shown first.
    QString failure;
    if (!orrimo::SavePrefs(*this, &failure) && !failure.isEmpty())
        gui::MsgBox(kPrefsNotSaved + failure);
}

} // namespace orrimo
