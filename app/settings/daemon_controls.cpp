// The daemon button "Tessaly" (start, soft quit, forced quit with Alt) and "Show Console".
#include "app/settings/daemon_controls.h"

#include "app/startup/tab_store.h"
#include "app/window/window1.h"
#include "common/process_list.h"
#include "platform/files/atomic_save.h"
#include "platform/files/user_folders.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

namespace orrimo {

namespace {

// A function-local static is built on the first call, so a setter works however early it runs.
// Returning a reference lets SetApplicationFolder assign the same object that ApplicationFolder
// reads. The launcher and the Alt reader below are held the same way.
std::function<QString()>& folderFunction()
{
    static std::function<QString()> f;
    return f;
}

ProgramLauncher& consoleLauncher()
{
    static ProgramLauncher l;
    return l;
}

std::function<bool()>& altReader()
{
    static std::function<bool()> r;
    return r;
}

bool altHeld()
{
    if (altReader())
        return altReader()();
    // This asks the window system for the keys held now, not those recorded with the last event Qt
    // handled.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

bool launchProgram(const QString& program, const QStringList& arguments)
{
    const QString found = QStandardPaths::findExecutable(program);
    // True means only that the terminal program was started; whether journalctl then runs inside
    // it is not known here.
    return !found.isEmpty() && QProcess::startDetached(found, arguments);
}

void setMessage2(Window1& w, const QString& text)
{
    w.control<QLabel>(QStringLiteral("MessageDaemon2"))->setText(text);
}

void forcedQuit(Window1& w)
{
    processX list;
    const int pid = list.findOwnDaemon();
    // The process id must be above 1: kill() on POSIX systems takes 0 and negative numbers as
    // groups of processes, and 1 is the init process.
    if (pid > 1 && list.killprocess(pid))
        setMessage2(w, QString());
    else
        setMessage2(w, QStringLiteral("I cannot find the Daemon ID..."));
}

// Leaves a request and returns at once, without waiting for the daemon to end. The button keeps
// its "Quit Daemon" caption until the status timer finds no daemon, and that same tick clears this
// message.
void softQuit(Window1& w)
{
    if (WriteQuitRequest())
        setMessage2(w, QStringLiteral("The daemon will quit in few seconds. To force quit, use alt+Quit Daemon"));
    else
        setMessage2(w, QStringLiteral("I cannot stop the daemon... try forced-quit with alt+Quit Daemon"));
}

void start(Window1& w)
{
    // The index is -1 when nothing is selected; the store is then skipped, but the preferences are
    // still saved.
    const int c = w.control<QComboBox>(QStringLiteral("PupM_Upload"))->currentIndex();
    // The daemon starts on what the tab shows: its marks and mail fields go into the model before the save.
    if (c >= 0 && c < w.ToBePublish.size())
        StoreUploadTab(w, c);
    w.SavePrefs();
    const QString executable = DaemonExecutable();
    if (executable.isEmpty()) {
        setMessage2(w, QStringLiteral("The Daemon is not find at the correct path."));
        return;
    }
    if (!StartDaemon(executable))
        setMessage2(w, QStringLiteral("The path to launch the daemon is not correct"));
}

} // namespace

void SetApplicationFolder(std::function<QString()> folder)
{
    folderFunction() = std::move(folder);
}

QString ApplicationFolder()
{
    if (folderFunction())
        return folderFunction()();
    // An executable in "/opt/orrimo/bin" gives "/opt/orrimo": dir() of a path without a trailing
    // slash is its parent.
    return QFileInfo(QCoreApplication::applicationDirPath()).dir().absolutePath();
}

QString DaemonExecutable()
{
    const QString executable = ApplicationFolder() + QStringLiteral("/Orrimo.app/") + kDaemonProcessName +
                               QLatin1Char('/') + kDaemonProcessName;
    const QFileInfo info(executable);
    // A folder of that name counts as missing. The execute permission is not tested here.
    return info.isFile() ? info.absoluteFilePath() : QString();
}

bool StartDaemon(const QString& executable)
{
    // Detaching lets this local object be destroyed on return without ending the daemon. The three
    // standard streams go to the null device so that the daemon holds on to none of the
    // application's own.
    QProcess process;
    process.setProgram(executable);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

bool WriteQuitRequest()
{
    const platform::FolderItem folder = platform::SpecialFolder::Temporary();
    if (folder.isNull())
        return false;
    // True means the request was written, not that the daemon has read it.
    return platform::AtomicSave::writeFile(folder.Child(QStringLiteral("QuitDaemon")).path(), "quit");
}

void SetConsoleLauncher(ProgramLauncher launcher)
{
    consoleLauncher() = std::move(launcher);
}

QList<QStringList> ConsoleCommands()
{
    // The shared tail of every entry. Each list is the program followed by its arguments, and the
    // terminals differ in the switch that introduces the command, so a new entry needs its own.
    const QStringList follow = {QStringLiteral("journalctl"), QStringLiteral("-f"), QStringLiteral("-t"),
                                QStringLiteral("Daemon-Orrimo")};
    return {QStringList{QStringLiteral("x-terminal-emulator"), QStringLiteral("-e")} + follow,
            QStringList{QStringLiteral("gnome-terminal"), QStringLiteral("--")} + follow,
            QStringList{QStringLiteral("konsole"), QStringLiteral("-e")} + follow,
            QStringList{QStringLiteral("xfce4-terminal"), QStringLiteral("-x")} + follow,
            QStringList{QStringLiteral("xterm"), QStringLiteral("-e")} + follow};
}

void SetAltKeyReader(std::function<bool()> reader)
{
    altReader() = std::move(reader);
}

void Window1::Tessaly_Action()
{
    // The caption serves as the running state. displaystatusdaemon writes it, so the two texts
    // must stay identical or a running daemon would be started again instead of stopped.
    if (control<QPushButton>(QStringLiteral("Tessaly"))->text() == QLatin1String("Quit Daemon")) {
        if (altHeld())
            forcedQuit(*this);
        else
            softQuit(*this);
        return;
    }
    start(*this);
}

void Window1::ShowConsole_Action()
{
    // Calling an empty std::function throws, so the default is put in its place before the loop.
    const ProgramLauncher launch = consoleLauncher() ? consoleLauncher() : ProgramLauncher(launchProgram);
    // The first terminal that starts ends the search; the message below appears only after every
    // one has failed.
    for (const QStringList& command : ConsoleCommands())
        if (launch(command.first(), command.mid(1)))
            return;
    control<QLabel>(QStringLiteral("MessageDaemon"))
        ->setText(QStringLiteral("The Console application is not found in Utilities folder..."));
}

} // namespace orrimo
