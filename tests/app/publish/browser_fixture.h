#pragma once
// The main window for the tests of the server browser, its folder actions and the "Browse server" tab: FTP servers
// on port 21 of loopback addresses of their own, the Configs tab's fields pointed at one, and helpers that read
// the two lists.
#include "tests/app/publish/publish_fixture.h"

#include "support/ftp_test_server.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalBlocker>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace browsertest {

using testsupport::FtpServerOnPort21;
using testsupport::FtpTestServer;

inline void mkdirs(const QString& path)
{
    QDir().mkpath(path);
}

// A symbolic link at `link` holding `target` as written (a relative target stays relative).
inline bool symlinkTo(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0;
}

inline QLineEdit* field(orrimo::Window1& w, const char* name)
{
    return w.control<QLineEdit>(QString::fromLatin1(name));
}

// The Configs tab's fields set to FTP on `server`, listing `path`.
inline void showFtpFields(orrimo::Window1& w, const FtpTestServer& server, const QString& path)
{
    w.control<QComboBox>(QStringLiteral("Pup_Protocole"))->setCurrentIndex(0);
    field(w, "iPHPServer")->setText(server.host());
    field(w, "iPHPLogin")->setText(server.user());
    field(w, "iPHPpassword")->setText(server.password());
    field(w, "iPHPTimeout")->setText(QStringLiteral("10"));
    field(w, "iPHPPath")->setText(path);
    w.control<QCheckBox>(QStringLiteral("iPHPPassive"))->setChecked(true);
}

inline gui::StyleGrid* serverList(orrimo::Window1& w)
{
    return w.control<gui::StyleGrid>(QStringLiteral("ListBox_server"));
}

inline gui::StyleGrid* removeList(orrimo::Window1& w)
{
    return w.control<gui::StyleGrid>(QStringLiteral("ListBox_remove"));
}

// The browser's rows as "kind:name".
inline QStringList serverRows(orrimo::Window1& w)
{
    QStringList rows;
    auto* grid = serverList(w);
    for (int r = 1; r <= grid->Rows(); ++r)
        rows.append(grid->CellText(3, r) + u':' + grid->CellText(2, r));
    return rows;
}

// The remove list's rows as "name size".
inline QStringList removeRows(orrimo::Window1& w)
{
    QStringList rows;
    auto* grid = removeList(w);
    for (int r = 1; r <= grid->Rows(); ++r)
        rows.append((grid->CellText(1, r) + u' ' + grid->CellText(2, r)).trimmed());
    return rows;
}

inline bool controlShown(orrimo::Window1& w, const char* name)
{
    return gui::TabPanel::controlVisible(w.control<QWidget>(QString::fromLatin1(name)));
}

// Starts a listing of the path field and waits until the browser holds its result.
inline bool browse(orrimo::Window1& w)
{
    w.Browse_server_Action();
    return testsupport::waitUntil([&] { return serverList(w)->isEnabled() && !controlShown(w, "PW_PHP"); });
}

inline int rowNamed(gui::StyleGrid* grid, int col, const QString& name)
{
    for (int r = 1; r <= grid->Rows(); ++r)
        if (grid->CellText(col, r) == name)
            return r;
    return 0;
}

// Selects the rows of the grid that hold these names in column `col` (and only them).
inline void selectRows(gui::StyleGrid* grid, int col, const QStringList& names)
{
    grid->clearSelection();
    for (const QString& name : names)
        if (const int r = rowNamed(grid, col, name))
            grid->selectionModel()->select(grid->model()->index(r - 1, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

inline QString configsMessage(orrimo::Window1& w)
{
    return w.control<QLabel>(QStringLiteral("StaticText1"), 6)->text();
}

} // namespace browsertest
