/*
 * Creates each kind of control in two steps: the kind's own method makes the widget and sets what
 * only that kind has, then place() gives it the parent, name, geometry, font, state and page that
 * all kinds share. The look travels through both, and a field such as the alignment has an effect
 * only where the kind's method reads it. The content widget becomes the Qt parent and so owns the
 * controls; callers get plain pointers.
 */
#include "app/window/control_builder.h"

#include "platform/gui/canvas.h"
#include "platform/gui/fonts.h"
#include "platform/gui/list_box.h"
#include "platform/gui/progress_wheel.h"
#include "platform/gui/style_grid.h"
#include "platform/gui/tab_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

namespace orrimo {

namespace {
// Sizes handed to place() for a look that sets none.
constexpr int kEditFieldSize = 12;
constexpr int kCheckBoxSize = 12;
constexpr int kSystem = 0;

// Both roles are needed: labels draw their text with WindowText, edit fields with Text.
void paintRed(QWidget* w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, QColor(0xFF, 0, 0));
    pal.setColor(QPalette::Text, QColor(0xFF, 0, 0));
    w->setPalette(pal);
}

// A read-only field shows a grey background, so that it does not look like one that takes typing; its text
// stays black, as on the white fields.
void paintReadOnly(QWidget* w)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, QColor(0xE1, 0xE1, 0xE1));
    pal.setColor(QPalette::Text, Qt::black);
    w->setPalette(pal);
}
} // namespace

// The order matters: setParent() hides a widget, so visibility is settled last, once the control
// has its place and its page.
void ControlBuilder::place(QWidget* w, const QString& name, int index, int page, QRect r, const Look& look,
                           int defaultSize)
{
    w->setParent(m_content);
    w->setObjectName(name);
    // Only elements of a control array carry an index; a lookup by name alone serves the others.
    if (index != gui::kNoIndex)
        gui::setControlIndex(w, index);
    w->setGeometry(r);
    // Zero counts as a size that was set: an edit field with size 0 gets the system size, and only
    // a negative one falls back to 12.
    w->setFont(gui::controlFont(look.size_ >= 0 ? look.size_ : defaultSize, look.bold_, look.italic_));
    w->setEnabled(look.enabled_);
    // Runs after paintReadOnly(), so a read-only field that is also red keeps its grey background
    // but has red text.
    if (look.red_)
        paintRed(w);
    if (!look.help_.isEmpty())
        w->setToolTip(look.help_);
    // With no panel, or for page 0, no page decides whether the control shows; the page number is
    // still recorded on the widget.
    if (m_panel && page > 0) {
        m_panel->addControl(w, page, look.visible_);
    } else {
        w->setProperty("TabPanelIndex", page);
        gui::TabPanel::setControlVisible(w, look.visible_);
    }
}

QLabel* ControlBuilder::label(const QString& name, int index, int page, QRect r, const QString& text, Look look)
{
    auto* w = new QLabel(text);
    // Labels may show text from outside (server replies): never as rich text.
    w->setTextFormat(Qt::PlainText);
    w->setWordWrap(look.multiline_);
    // Wrapped text starts at the top of its rectangle, while a single line is centred in its
    // height.
    w->setAlignment(look.align_ | (look.multiline_ ? Qt::AlignTop : Qt::AlignVCenter));
    place(w, name, index, page, r, look, kSystem);
    return w;
}

QLineEdit* ControlBuilder::edit(const QString& name, int page, QRect r, const QString& text, Look look)
{
    auto* w = new QLineEdit(text);
    w->setAlignment(look.align_ | Qt::AlignVCenter);
    // Shows the beginning of a text too long for the field, instead of its end.
    w->setCursorPosition(0);
    w->setReadOnly(look.readOnly_);
    if (look.readOnly_)
        paintReadOnly(w);
    place(w, name, gui::kNoIndex, page, r, look, kEditFieldSize);
    return w;
}

QPlainTextEdit* ControlBuilder::textArea(const QString& name, int page, QRect r, const QString& text, Look look)
{
    auto* w = new QPlainTextEdit(text);
    // Tab moves on to the next control instead of typing a tab character into the text.
    w->setTabChangesFocus(true);
    place(w, name, gui::kNoIndex, page, r, look, kEditFieldSize);
    return w;
}

QComboBox* ControlBuilder::popup(const QString& name, int page, QRect r, const QStringList& items, int selected,
                                 Look look)
{
    auto* w = new QComboBox;
    w->addItems(items);
    w->setMaxVisibleItems(20);
    // An empty popup has no row to select, whatever `selected` says.
    w->setCurrentIndex(items.isEmpty() ? -1 : selected);
    place(w, name, gui::kNoIndex, page, r, look, kSystem);
    return w;
}

QPushButton* ControlBuilder::button(const QString& name, int page, QRect r, const QString& caption, Look look)
{
    auto* w = new QPushButton(caption);
    // In a dialog, push buttons are auto-default unless told otherwise, and Enter could then press
    // one.
    w->setAutoDefault(false);
    place(w, name, gui::kNoIndex, page, r, look, kSystem);
    return w;
}

QCheckBox* ControlBuilder::check(const QString& name, int page, QRect r, const QString& caption, bool checked,
                                 Look look)
{
    auto* w = new QCheckBox(caption);
    // Set before the caller has the pointer and can connect to it, so the initial state triggers
    // no slot.
    w->setChecked(checked);
    place(w, name, gui::kNoIndex, page, r, look, kCheckBoxSize);
    return w;
}

QGroupBox* ControlBuilder::group(const QString& name, int page, QRect r, const QString& caption, Look look)
{
    auto* w = new QGroupBox(caption);
    place(w, name, gui::kNoIndex, page, r, look, kSystem);
    return w;
}

gui::ProgressWheel* ControlBuilder::wheel(const QString& name, int page, QRect r, Look look)
{
    auto* w = new gui::ProgressWheel;
    place(w, name, gui::kNoIndex, page, r, look, kSystem);
    return w;
}

QProgressBar* ControlBuilder::progressBar(const QString& name, int page, QRect r, int maximum, Look look)
{
    auto* w = new QProgressBar;
    // A maximum of 0 makes Qt show a busy bar without a measurable progress.
    w->setRange(0, maximum);
    w->setValue(0);
    w->setTextVisible(false);
    place(w, name, gui::kNoIndex, page, r, look, kSystem);
    return w;
}

gui::Canvas* ControlBuilder::canvas(const QString& name, int page, QRect r, const QPixmap& backdrop, Look look)
{
    auto* w = new gui::Canvas;
    w->setBackdrop(backdrop);
    place(w, name, gui::kNoIndex, page, r, look, kSystem);
    return w;
}

gui::StyleGrid* ControlBuilder::grid(const QString& name, int page, QRect r, int cols, bool header, int rowHeight,
                                     bool lines, Look look)
{
    auto* w = new gui::StyleGrid;
    w->setCols(cols);
    w->setHeaderVisible(header);
    w->setDefaultRowHeight(rowHeight);
    w->setGridLines(lines);
    // Has to come before the font calls below, since it sets a font too and would undo the smaller
    // one.
    place(w, name, gui::kNoIndex, page, r, look, kSystem);
    // The grids draw in a smaller face of their own.
    w->setFont(gui::controlFont(look.size_ >= 0 ? look.size_ : 11));
    // The header keeps size 11 whatever the look says: with size 14, only the cells grow.
    w->horizontalHeader()->setFont(gui::controlFont(11));
    return w;
}

gui::ListBox* ControlBuilder::listBox(const QString& name, int page, QRect r, Look look)
{
    auto* w = new gui::ListBox;
    place(w, name, gui::kNoIndex, page, r, look, kSystem);
    return w;
}

} // namespace orrimo
