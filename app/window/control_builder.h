#pragma once
// Makes the controls of a window from their layout values: name (and index for an element of a control
// array), page, rectangle in window coordinates, text, font size and initial state. Every control is a
// direct child of the window's content widget; a control of a page is tied to that page of the tab panel.
#include "platform/gui/control_lookup.h"

#include <QRect>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace gui {
class Canvas;
class ListBox;
class ProgressWheel;
class StyleGrid;
class TabPanel;
} // namespace gui

namespace orrimo {

// Values of one control; what is not set keeps the shared value of the control's kind.
struct Look
{
    int size_ = -1; // text size in points (pixels); 0 the system size; -1 the kind's own default
    bool bold_ = false;
    bool italic_ = false;
    bool visible_ = true;
    bool enabled_ = true;
    bool red_ = false; // text colour FF0000
    bool multiline_ = false;
    bool readOnly_ = false; // an edit field that shows a value the user changes elsewhere: grey, not typed into
    Qt::Alignment align_ = Qt::AlignLeft;
    QString help_; // help text, shown as the tooltip

    Look& size(int v)
    {
        size_ = v;
        return *this;
    }
    Look& bold(bool v)
    {
        bold_ = v;
        return *this;
    }
    Look& italic(bool v)
    {
        italic_ = v;
        return *this;
    }
    Look& visible(bool v)
    {
        visible_ = v;
        return *this;
    }
    Look& enabled(bool v)
    {
        enabled_ = v;
        return *this;
    }
    Look& red(bool v)
    {
        red_ = v;
        return *this;
    }
    Look& multiline(bool v)
    {
        multiline_ = v;
        return *this;
    }
    Look& readOnly(bool v)
    {
        readOnly_ = v;
        return *this;
    }
    Look& align(Qt::Alignment v)
    {
        align_ = v;
        return *this;
    }
    Look& help(const QString& v)
    {
        help_ = v;
        return *this;
    }
};

class ControlBuilder
{
public:
    ControlBuilder(QWidget* content, gui::TabPanel* panel) : m_content(content), m_panel(panel) {}

    // `page` is the tab page counted from 1; 0 for a control of the window itself.
    // `index` is the element index of a control array, gui::kNoIndex otherwise.
    QLabel* label(const QString& name, int index, int page, QRect r, const QString& text, Look look = {});
    QLineEdit* edit(const QString& name, int page, QRect r, const QString& text, Look look = {});
    QPlainTextEdit* textArea(const QString& name, int page, QRect r, const QString& text, Look look = {});
    QComboBox* popup(const QString& name, int page, QRect r, const QStringList& items, int selected, Look look = {});
    QPushButton* button(const QString& name, int page, QRect r, const QString& caption, Look look = {});
    QCheckBox* check(const QString& name, int page, QRect r, const QString& caption, bool checked, Look look = {});
    QGroupBox* group(const QString& name, int page, QRect r, const QString& caption, Look look = {});
    gui::ProgressWheel* wheel(const QString& name, int page, QRect r, Look look = {});
    QProgressBar* progressBar(const QString& name, int page, QRect r, int maximum, Look look = {});
    gui::Canvas* canvas(const QString& name, int page, QRect r, const QPixmap& backdrop, Look look = {});
    gui::StyleGrid* grid(const QString& name, int page, QRect r, int cols, bool header, int rowHeight, bool lines,
                         Look look = {});
    gui::ListBox* listBox(const QString& name, int page, QRect r, Look look = {});

    // Places an already made control like the others.
    void place(QWidget* w, const QString& name, int index, int page, QRect r, const Look& look, int defaultSize);

private:
    QWidget* m_content;
    gui::TabPanel* m_panel;
};

} // namespace orrimo
