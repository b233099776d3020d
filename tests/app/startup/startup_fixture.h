#pragma once
// Helpers for tests that start the main window on real files under a temporary HOME: writing a preferences
// file, starting and closing the window, reading back what it saved.
#include "app/startup/app_open.h"
#include "app/startup/globals.h"
#include "app/window/window1.h"
#include "ftp/ftp_session.h"
#include "platform/files/user_folders.h"
#include "platform/gui/message_box.h"
#include "plist/plist_file.h"
#include "support/qt_printers.h"
#include "support/temp_home.h"
#include "support/wait.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStringList>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace startuptest {

using Fill = std::function<void(plistDict& root)>;

inline void resetGlobals()
{
    using namespace orrimo;
    Globals::prefs.reset();
    Globals::nbconfigSMTP = 0;
    Globals::ResizeSmtpRules(-1);
    Globals::datenode = 0;
}

inline QString prefsPath()
{
    return platform::SpecialFolder::PreferencesFile().path();
}

// Writes "Orrimo 2.plist" with whatever `fill` puts in its root.
inline void writePrefs(const Fill& fill)
{
    plist file{platform::FolderItem(prefsPath())};
    fill(*file.root);
    file.Save();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// The file's permission bits (0600 for a private file); -1 when it cannot be examined.
inline int unixMode(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// A dictionary of entries "1".."n" holding strings.
inline void putList(plistDict& root, const QString& key, const QStringList& values)
{
    for (int i = 0; i < values.size(); ++i)
        root.child(key)->SetString(QString::number(i + 1), values[i]);
}

// The main window after its start-up, with a quit that does nothing.
class StartedWindow
{
public:
    StartedWindow()
    {
        resetGlobals();
        orrimo::AppEventOpen({2, 0, 0});
        m_window = std::make_unique<orrimo::Window1>();
        m_window->setQuitFunction([] {});
        m_window->open();
    }
    // FTP runs still going when the test has seen what it checks (a log-off's QUIT in flight, a relisting after a
    // deletion) finish before the window goes, as they would in the running program.
    ~StartedWindow() { testsupport::waitUntil([] { return FTPSessionClass::RunsInProgress() == 0; }, 3000); }
    StartedWindow(const StartedWindow&) = delete;
    StartedWindow& operator=(const StartedWindow&) = delete;
    orrimo::Window1& operator*() { return *m_window; }
    orrimo::Window1* operator->() { return m_window.get(); }
    // Closes the window (its Close event saves) and returns the file it wrote, loaded afresh.
    std::unique_ptr<plist> closeAndRead()
    {
        m_window->close();
        return std::make_unique<plist>(platform::FolderItem(prefsPath()));
    }

private:
    std::unique_ptr<orrimo::Window1> m_window;
};

// The message boxes shown while it exists, in order, in place of the modal box.
class MessageBoxes
{
public:
    MessageBoxes()
    {
        gui::SetMessageBox([this](const QString& message) { shown.append(message); });
    }
    ~MessageBoxes() { gui::SetMessageBox({}); }
    MessageBoxes(const MessageBoxes&) = delete;
    MessageBoxes& operator=(const MessageBoxes&) = delete;
    QStringList shown;
};

inline QStringList selectorRows(orrimo::Window1& w, const QString& name)
{
    QStringList rows;
    auto* box = w.control<QComboBox>(name);
    for (int i = 0; i < box->count(); ++i)
        rows.append(box->itemText(i));
    return rows;
}

inline QString fieldText(orrimo::Window1& w, const char* name)
{
    return w.control<QLineEdit>(QString::fromLatin1(name))->text();
}

// A calendar file (and its folders) under HOME.
inline QString makeCalendar(const QString& folder, const QString& name)
{
    QDir().mkpath(folder);
    writeBytes(folder + QLatin1Char('/') + name, "BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
    return folder + QLatin1Char('/');
}

} // namespace startuptest
