// The "Browse server" page (page 5): the calendar files already published in a configuration's destination
// folder, and their deletion; and the window's controls without a page (its two timers).
#include "app/window/control_builder.h"
#include "app/window/window1.h"

#include "platform/gui/style_grid.h"
#include "platform/gui/timer_mode.h"

#include <QComboBox>
#include <QPushButton>
#include <QTimer>

namespace orrimo {

namespace {
constexpr int kPage = 5;
constexpr int N = gui::kNoIndex;
} // namespace

void Window1::createBrowsePage(ControlBuilder& b)
{
    b.label(QStringLiteral("StaticText1"), 17, kPage, {26, 51, 490, 20},
            QStringLiteral("Here, you can delete already uploaded calendars."), Look().size(12));
    auto* remove = b.popup(QStringLiteral("PupM_remove"), kPage, {42, 83, 200, 20}, {}, -1, Look().bold(true));
    b.group(QStringLiteral("GroupBox5"), kPage, {20, 91, 496, 367}, QString());
    auto* files = b.grid(QStringLiteral("ListBox_remove"), kPage, {42, 121, 453, 278}, 4, true, 16, true);
    files->setAreaSelection(true);
    b.wheel(QStringLiteral("PW_Remove"), kPage, {238, 423, 16, 16});
    auto* del = b.button(QStringLiteral("Deleteicsfile"), kPage, {263, 419, 232, 20},
                         QStringLiteral("Delete the selected calendars files"));
    b.label(QStringLiteral("Message_remove"), N, kPage, {20, 489, 302, 51}, QString(),
            Look().red(true).multiline(true));

    connect(remove, &QComboBox::currentIndexChanged, this, [this] { PupM_remove_Change(); });
    connect(files, &gui::StyleGrid::SelectionChanged, this, [this] { ListBox_remove_SelectionChanged(); });
    connect(del, &QPushButton::clicked, this, [this] { Deleteicsfile_Action(); });
}

void Window1::createTimers()
{
    auto* status = new QTimer(this);
    status->setObjectName(QStringLiteral("TimerStatus"));
    status->setInterval(1000);
    gui::setTimerMode(*status, 0);
    connect(status, &QTimer::timeout, this, [this] { TimerStatus_Action(); });

    auto* ical = new QTimer(this);
    ical->setObjectName(QStringLiteral("CheckiCalPref"));
    ical->setInterval(500);
    gui::setTimerMode(*ical, 2);
    connect(ical, &QTimer::timeout, this, [this] { CheckiCalPref_Action(); });
}

} // namespace orrimo
