/*
 * The constructor saves each listed variable, builds the folder tree, then overwrites the
 * environment; the destructor plays the saved record back.
 */
#include "support/temp_home.h"

#include <QDir>

namespace testsupport {

namespace {
// A variable the constructor sets must be listed here too, or it keeps pointing into the removed
// folder.
const char* const kVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                  "XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR"};
}

TempHome::TempHome() : m_dir(QDir::tempPath() + "/orrimo home XXXXXX")
{
    // Whether a variable was set is kept beside its value, because qgetenv alone makes unset and
    // empty look alike.
    for (const char* name : kVariables)
        m_saved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
    QDir home(path());
    for (const char* sub : {".config", ".local/share", ".cache", "Desktop", "Documents"})
        home.mkpath(sub);
    qputenv("HOME", path().toUtf8());
    qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    qputenv("XDG_DATA_HOME", dataHome().toUtf8());
    qputenv("XDG_CACHE_HOME", cacheHome().toUtf8());
    qputenv("XDG_DESKTOP_DIR", (path() + "/Desktop").toUtf8());
    qputenv("XDG_DOCUMENTS_DIR", (path() + "/Documents").toUtf8());
}

TempHome::~TempHome()
{
    for (const auto& [name, value] : m_saved) {
        if (value.first)
            qputenv(name.constData(), value.second);
        else
            qunsetenv(name.constData());
    }
}

} // namespace testsupport
