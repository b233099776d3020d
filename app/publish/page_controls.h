#pragma once
// Showing and hiding a control of a tab page: the state is the control's own, kept when the page is left and
// shown again (a plain setVisible would be undone by the next change of page).
#include "app/window/window1.h"
#include "platform/gui/tab_panel.h"

namespace orrimo {

inline void ShowPageControl(Window1& w, const QString& name, bool shown)
{
    gui::TabPanel::setControlVisible(w.control<QWidget>(name), shown);
}

} // namespace orrimo
