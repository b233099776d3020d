// Writes pictures of each tab of the main window and of the About window into the build tree
// (tests/screenshots/), for review by eye: captions that overflow, controls that overlap.
#include "app/publish/calendar_rows.h"
#include "app/window/window1.h"
#include "app/window/window2.h"

#include "app/window/pictures.h"

#include "platform/gui/style_grid.h"
#include "platform/gui/tab_panel.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

#include "support/qt_printers.h"

namespace {

// The folder is made on demand at every call, along with missing parents. If it cannot be made,
// nothing fails here; the save that follows reports it.
QString screenshotDir()
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// A few rows in the grids, laid out as start-up lays them out, so that the pictures show every kind of cell.
void fillGrids(orrimo::Window1& w)
{
    using gui::StyleGrid;
    orrimo::AppendCalendarRow(w, QStringLiteral("/home/ann/.local/share/Orrimo/Calendars/"), QStringLiteral("Home.ics"),
                              QStringLiteral("Home"));
    orrimo::AppendCalendarRow(w, QStringLiteral("/home/ann/Documents/"), QStringLiteral("Work.ics"),
                              QStringLiteral("Work"));

    auto* publish = w.control<StyleGrid>(QStringLiteral("CaltoPublish"));
    // One entry for each of the seven columns. The last two have width 0 and an empty title.
    const int widths[] = {150, 60, 60, 104, 60, 0, 0};
    const char* titles[] = {"Calendar name", "Publish", "Status", "Progress", "Modified", "", ""};
    publish->setCellFactoryID(2, StyleGrid::CheckBoxCell);
    publish->setCellFactoryID(3, StyleGrid::PictureCell);
    publish->setCellFactoryID(4, StyleGrid::ProgressCell);
    publish->setCellFactoryID(5, StyleGrid::PictureCell);
    // Grid columns count from 1 and the arrays from 0, hence c - 1: column 4 takes widths[3],
    // which is 104, and the title "Progress". A new column needs an entry in both arrays and a
    // higher bound here.
    for (int c = 1; c <= 7; ++c) {
        publish->setColWidth(c, widths[c - 1]);
        publish->setHeaderTitle(c, QString::fromLatin1(titles[c - 1]));
    }
    // The rows differ so that one picture shows both states: row 1 is checked with its bar at 100
    // of 100, row 2 is unchecked at 40 of 100.
    for (int r = 1; r <= 2; ++r) {
        publish->AddRow({r == 1 ? QStringLiteral("Home") : QStringLiteral("Work")});
        publish->setCellChecked(2, r, r == 1);
        publish->setCellPicture(
            3, r, orrimo::projectPicture(r == 1 ? QStringLiteral("OKImage") : QStringLiteral("failedImage")), 20, 0);
        publish->setCellProgress(4, r, r == 1 ? 100 : 40, 100);
        publish->setCellPicture(5, r, orrimo::projectPicture(QStringLiteral("update")), 20, 0);
    }
    publish->SelectCell(1, 2);

    auto* browser = w.control<StyleGrid>(QStringLiteral("ListBox_server"));
    browser->setCellFactoryID(1, StyleGrid::PictureCell);
    browser->setColWidth(1, 25);
    browser->setColWidth(2, 309);
    const char* names[] = {"calendars", "Home.ics", "index.html"};
    const char* pics[] = {"folder", "ical", "file"};
    for (int r = 1; r <= 3; ++r) {
        // Column 1 gets empty text because it is a picture cell, filled on the next line; the name
        // goes into column 2.
        browser->AddRow({QString(), QString::fromLatin1(names[r - 1])});
        browser->setCellPicture(1, r, orrimo::projectPicture(QString::fromLatin1(pics[r - 1])), 5, 0);
    }
}

// Published files as a listing gives them (the columns are start-up's own); entering the page empties the list, so
// it is filled once the page is shown.
void fillPublishedFiles(orrimo::Window1& w)
{
    auto* files = w.control<gui::StyleGrid>(QStringLiteral("ListBox_remove"));
    // Clears the list first, so that filling it twice would not double the rows.
    files->DeleteAllRows();
    // The three rows carry dates and times of different shapes and lengths, from "Mar 5" to "Nov
    // 17 2006" and from "14:02" to "10:31AM", to try the column widths.
    files->AddRow(
        {QStringLiteral("Home.ics"), QStringLiteral("20480"), QStringLiteral("Nov 17 2006"), QStringLiteral("00:00")});
    files->AddRow(
        {QStringLiteral("My Calendar.ics"), QStringLiteral("1234"), QStringLiteral("Mar 5"), QStringLiteral("14:02")});
    files->AddRow(
        {QStringLiteral("Work.ics"), QStringLiteral("2048"), QStringLiteral("01-15-08"), QStringLiteral("10:31AM")});
    files->SelectCell(1, 2);
}

TEST(WindowScreenshots, EachTabAndTheAboutWindow)
{
    orrimo::Window1 w;
    // An empty quit function keeps the window from ending the test program.
    w.setQuitFunction([] {});
    w.show();
    w.open();
    fillGrids(w);
    // The position in this list is the page number given to the tab panel, so the order must
    // follow the tabs. The names also go into the file names, and "browse-server" is compared
    // below.
    const QStringList names{QStringLiteral("configs"), QStringLiteral("setup"), QStringLiteral("local-calendars"),
                            QStringLiteral("upload-preference"), QStringLiteral("browse-server")};
    for (int page = 0; page < names.size(); ++page) {
        SCOPED_TRACE(names[page].toStdString());
        w.TabPanel1()->setValue(page);
        // Lets the page change take effect before the list is filled; rows added earlier would be
        // lost when the page is entered.
        QCoreApplication::processEvents();
        if (names[page] == QStringLiteral("browse-server"))
            fillPublishedFiles(w);
        // A second round, so that the rows just added are laid out and painted before the grab.
        QCoreApplication::processEvents();
        const QPixmap shot = w.grab();
        // The grab is measured in device pixels, so this equality expects a screen scale of 1.
        EXPECT_EQ(shot.width(), orrimo::Window1::kWidth);
        // Page 0 gives "window1-1-configs.png". The arg calls apply to the file name alone, so a
        // percent sign in the folder's path is left as it is.
        EXPECT_TRUE(shot.save(screenshotDir() + QStringLiteral("/window1-%1-%2.png").arg(page + 1).arg(names[page])));
    }
    orrimo::Window2 about(QStringLiteral("2.0.0"));
    about.show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(about.grab().save(screenshotDir() + QStringLiteral("/window2-about.png")));
    w.close();
}

} // namespace
