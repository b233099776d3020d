#pragma once
// Points HOME and the XDG_* variables at a fresh temporary folder for the lifetime of the object,
// so that the special folders of the programs land there; restores the environment afterwards.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <map>

namespace testsupport {

class TempHome
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }  // the HOME folder, no trailing "/"
    QString configHome() const { return path() + "/.config"; }
    QString dataHome() const { return path() + "/.local/share"; }
    QString cacheHome() const { return path() + "/.cache"; }

private:
    QTemporaryDir m_dir;
    std::map<QByteArray, std::pair<bool, QByteArray>> m_saved;
};

} // namespace testsupport
