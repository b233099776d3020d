/*
 * Keeps a control's page number, own visibility and panel as dynamic properties on the control
 * itself, so the static functions need nothing but the control. The panel's list is used to
 * reapply the visibility rule when the current page changes.
 */
#include "platform/gui/tab_panel.h"

#include <QTabBar>
#include <QVariant>

namespace gui {

namespace {
constexpr const char* kPageProperty = "TabPanelIndex";
constexpr const char* kOwnVisibleProperty = "ownVisible";
constexpr const char* kPanelProperty = "tabPanel";
} // namespace

TabPanel::TabPanel(const QStringList& pages, QWidget* parent) : QTabWidget(parent)
{
    for (const QString& page : pages)
        addTab(new QWidget(this), page);
    // Connected after the pages are added, because adding the first one already changes the
    // current index. Controls are updated before Change, so its handlers find the new page's
    // controls in place.
    connect(this, &QTabWidget::currentChanged, this, [this] {
        applyVisibility();
        emit Change();
    });
}

void TabPanel::addControl(QWidget* control, int page, bool visible)
{
    control->setProperty(kPageProperty, page);
    control->setProperty(kOwnVisibleProperty, visible);
    control->setProperty(kPanelProperty, QVariant::fromValue<QObject*>(this));
    m_controls.emplace_back(control);
    apply(control);
}

void TabPanel::setControlVisible(QWidget* control, bool visible)
{
    control->setProperty(kOwnVisibleProperty, visible);
    auto* panel = qobject_cast<TabPanel*>(control->property(kPanelProperty).value<QObject*>());
    if (panel)
        panel->apply(control);
    else
        control->setVisible(visible);
}

bool TabPanel::controlVisible(const QWidget* control)
{
    const QVariant v = control->property(kOwnVisibleProperty);
    // Without a stored flag, isHidden is used because isVisible would also be false while the
    // parent window is not shown.
    return v.isValid() ? v.toBool() : !control->isHidden();
}

int TabPanel::tabPanelIndex(const QWidget* control)
{
    return control->property(kPageProperty).toInt();
}

void TabPanel::applyVisibility()
{
    for (const auto& control : m_controls) {
        // The pointer becomes null once its control is destroyed; the entry stays in the list.
        if (control)
            apply(control);
    }
}

void TabPanel::apply(QWidget* control) const
{
    const int page = tabPanelIndex(control);
    // Page 2 matches current index 1; page 0 matches whichever page is current.
    const bool onPage = page == 0 || page - 1 == currentIndex();
    control->setVisible(controlVisible(control) && onPage);
}

} // namespace gui
