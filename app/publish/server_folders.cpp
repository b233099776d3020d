#include "app/publish/server_folders.h"

#include "app/publish/page_controls.h"
#include "app/publish/server_browser.h"
#include "app/publish/session_setup.h"
#include "app/startup/paths.h"
#include "app/window/window1.h"
#include "ftp/ftp_session.h"
#include "platform/files/user_folders.h"
#include "platform/gui/style_grid.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orrimo {

namespace {

const QString kCannotDelete = QStringLiteral("This folder cannot be deleted");
const QString kBadFolderName = QStringLiteral("This folder name cannot be used");

QLabel* messageLine(Window1& w)
{
    return w.control<QLabel>(QStringLiteral("StaticText1"), 6);
}

QLineEdit* field(Window1& w, const char* name)
{
    return w.control<QLineEdit>(QString::fromLatin1(name));
}

bool ftpMode(Window1& w)
{
    return w.control<QComboBox>(QStringLiteral("Pup_Protocole"))->currentIndex() == 0;
}

void closeNameEntry(Window1& w)
{
    QLineEdit* name = field(w, "EF_NewFolder");
    ShowPageControl(w, QStringLiteral("EF_NewFolder"), false);
    ShowPageControl(w, QStringLiteral("ST_NewFolder"), false);
    name->clear();
}

// Removes the entry `name` of the folder open as `parentFd`, on file system `device` only.
bool removeEntry(int parentFd, const QByteArray& name, dev_t device)
{
    struct stat st
    {
    };
    if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(parentFd, name.constData(), 0) == 0;
    if (st.st_dev != device)
        return false; // another file system mounted here: left alone
    const int fd = ::openat(parentFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    QList<QByteArray> names;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray n(e->d_name);
        if (n != "." && n != "..")
            names.append(n);
    }
    bool all = true;
    for (const QByteArray& n : names)
        all = removeEntry(::dirfd(dir), n, device) && all;
    ::closedir(dir);
    return all && ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) == 0;
}

bool folderHasItems(const QString& path)
{
    return !QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

void createFtpFolder(Window1& w, const QString& name)
{
    if (field(w, "iPHPpassword")->text().isEmpty() || field(w, "iPHPLogin")->text().isEmpty() ||
        field(w, "iPHPServer")->text().isEmpty() || name.isEmpty())
        return;
    w.pathencours = ListedServerPath(w.pathencours);
    auto session = NewConfigsTabSession(w);
    session->SetServerDirectoryPathName(w.pathencours + name);
    session->ID = QStringLiteral("Logon_Add_folder");
    field(w, "iPHPPath")->setText(w.pathencours + name + u'/');
    session->Logon();
}

void createLocalFolder(Window1& w, const QString& name)
{
    if (!w.Local_Folder.isEmpty()) {
        if (!name.isEmpty())
            QDir().mkdir(platform::FolderItem(w.Local_Folder).Child(name).path());
        field(w, "iPHPPath")->setText(w.Local_Folder);
        w.pathencours = w.Local_Folder;
    }
    closeNameEntry(w);
    w.browseserverpush();
}

void deleteFtpFolder(Window1& w, bool wholeTree)
{
    const QString typed = field(w, "iPHPPath")->text();
    const QString target = wholeTree && !typed.startsWith(u'/') ? u'/' + typed : typed;
    if (!DeletableServerFolder(target)) {
        messageLine(w)->setText(kCannotDelete);
        return;
    }
    ShowPageControl(w, QStringLiteral("PW_PHP"), true);
    messageLine(w)->setText(QStringLiteral("Currently deleting the folder... please wait"));
    w.control<QPushButton>(QStringLiteral("Delete_Folder"))->setEnabled(false);
    auto session = NewConfigsTabSession(w);
    session->SetServerDirectoryPathName(target);
    if (wholeTree) {
        session->ID = QStringLiteral("Del_folder");
        session->StartDeleteDir();
    } else {
        session->ID = QStringLiteral("Logon_Del_folder");
        session->Logon();
    }
}

void deleteLocalFolder(Window1& w, bool wholeTree)
{
    const QString typed = field(w, "iPHPPath")->text();
    const platform::FolderItem folder = folderitemfrompath(typed);
    if (folder.isNull() || !folder.Exists()) {
        messageLine(w)->setText(QStringLiteral("The path is not correct"));
        return;
    }
    const QString refusal = LocalFolderRefusal(folder.path());
    if (!refusal.isEmpty()) {
        messageLine(w)->setText(refusal);
        return;
    }
    if (!folderHasItems(folder.path())) {
        QDir().rmdir(folder.path());
    } else if (wholeTree) {
        RemoveFolderTree(folder.path());
    } else {
        messageLine(w)->setText(
            QStringLiteral("Directory is not empty. Press alt when pushing on 'Delete folder' button to erase all the "
                           "folder and its content. Note it is not undoable."));
        return;
    }
    field(w, "iPHPPath")->setText(w.pathencours);
    w.browseserverpush();
    messageLine(w)->setText(QStringLiteral("Directory has been removed"));
}

} // namespace

std::function<bool()>& OptionKeyHeld()
{
    static std::function<bool()> held = [] {
        return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
    };
    return held;
}

bool DeletableServerFolder(const QString& path)
{
    for (QChar c : path)
        if (c != u'/' && c != u' ')
            return true;
    return false;
}

QString LocalFolderRefusal(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return QStringLiteral("The path is not correct");
    const QString canonical = info.canonicalFilePath();
    if (canonical == QLatin1String("/") || canonical == QFileInfo(QDir::homePath()).canonicalFilePath())
        return kCannotDelete;
    return QString();
}

bool RemoveFolderTree(const QString& path)
{
    const platform::FolderItem folder(path);
    const platform::FolderItem parent = folder.Parent();
    if (parent.isNull() || folder.Name().isEmpty())
        return false;
    const int parentFd = ::open(QFile::encodeName(parent.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return false;
    const QByteArray name = QFile::encodeName(folder.Name());
    struct stat st
    {
    };
    bool done = false;
    if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
        done = removeEntry(parentFd, name, st.st_dev);
    ::close(parentFd);
    return done;
}

void Window1::PB_NewFolder_Action()
{
    messageLine(*this)->clear();
    QLineEdit* name = field(*this, "EF_NewFolder");
    ShowPageControl(*this, QStringLiteral("EF_NewFolder"), true);
    ShowPageControl(*this, QStringLiteral("ST_NewFolder"), true);
    name->setText(QStringLiteral("NewFolder") +
                  QString::number(control<gui::StyleGrid>(QStringLiteral("ListBox_server"))->Rows()));
    name->setSelection(0, 30);
    name->setFocus();
}

bool Window1::EF_NewFolder_KeyDown(const QString& key)
{
    if (key != QString(QChar(13)) && key != QString(QChar(3)))
        return false;
    const QString name = field(*this, "EF_NewFolder")->text();
    if (!name.isEmpty() && !platform::IsSafeComponent(name)) {
        // A name with "/", "." or ".." or a control character would reach another folder or another command.
        closeNameEntry(*this);
        messageLine(*this)->setText(kBadFolderName);
        return false;
    }
    if (ftpMode(*this)) {
        createFtpFolder(*this, name);
        closeNameEntry(*this);
    } else {
        createLocalFolder(*this, name);
    }
    return false;
}

void Window1::Delete_Folder_Action()
{
    const bool wholeTree = OptionKeyHeld()();
    if (ftpMode(*this))
        deleteFtpFolder(*this, wholeTree);
    else
        deleteLocalFolder(*this, wholeTree);
}

} // namespace orrimo
