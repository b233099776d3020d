#pragma once
// A started main window on a temporary HOME with named configurations, for the tests of the configuration
// editor: switching tabs, the selectors, creating, renaming and deleting configurations, keys and focus.
#include "tests/app/startup/startup_fixture.h"

#include "app/startup/config_model.h"
#include "app/window/window_tabs.h"
#include "platform/gui/list_box.h"
#include "platform/gui/tab_panel.h"
#include "plist/plist_file.h"

#include <QComboBox>
#include <QLineEdit>
#include <optional>

namespace settingstest {

using enum orrimo::Tab;

class SettingsWindow
{
public:
    explicit SettingsWindow(const startuptest::Fill& fill)
    {
        startuptest::writePrefs(fill);
        m_window.emplace();
    }

    orrimo::Window1& operator*() { return **m_window; }
    orrimo::Window1* operator->() { return &**m_window; }

    void showTab(int tab) { (*this)->TabPanel1()->setValue(tab); }
    QComboBox* popup(const char* name) { return (*this)->control<QComboBox>(QString::fromLatin1(name)); }
    QLineEdit* field(const char* name) { return (*this)->control<QLineEdit>(QString::fromLatin1(name)); }
    gui::ListBox* remoteCalendars() { return (*this)->control<gui::ListBox>(QStringLiteral("LB_Google")); }

    // The preferences file as it is on disk now.
    std::unique_ptr<plist> readFile()
    {
        return std::make_unique<plist>(platform::FolderItem(startuptest::prefsPath()));
    }

private:
    std::optional<startuptest::StartedWindow> m_window;
};

// Entry k ("1".."n") of a per-configuration dictionary of the file.
inline QString stored(plist& file, const char* key, int k)
{
    return file.root->child(QString::fromLatin1(key))->GetValue(QString::number(k), QStringLiteral("<missing>"));
}

} // namespace settingstest
