#pragma once
// A tab control whose pages hold no widgets of their own: the controls of a page are placed anywhere on the
// window (in window coordinates) and tied to a page by its number, counted from 1 (0: the window itself).
// A control is shown only while its page is the current one and its own visibility is on.
#include <QPointer>
#include <QTabWidget>
#include <vector>

namespace gui {

class TabPanel : public QTabWidget
{
    Q_OBJECT
public:
    explicit TabPanel(const QStringList& pages, QWidget* parent = nullptr);

    int Value() const { return currentIndex(); }
    void setValue(int page) { setCurrentIndex(page); }

    // Ties `control` to page `tabPanelIndex` (from 1) with its own visibility.
    void addControl(QWidget* control, int tabPanelIndex, bool visible);

    // The control's own visibility; what shows is that and its page being current.
    static void setControlVisible(QWidget* control, bool visible);
    static bool controlVisible(const QWidget* control);
    static int tabPanelIndex(const QWidget* control);

signals:
    void Change();

private:
    void applyVisibility();
    void apply(QWidget* control) const;

    std::vector<QPointer<QWidget>> m_controls;
};

} // namespace gui
