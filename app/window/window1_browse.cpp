// The "Browse server" page (page 5): the calendar files already published in a configuration's destination
// folder, and their deletion; and the window's controls without a page (its two timers).
#include "app/window/control_builder.h"
#include "app/window/window1.h"

#include "platform/gui/style_grid.h"
#include "platform/timer/timer.h"

#include <QComboBox>
#include <QPushButton>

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
    // Refreshes the daemon's state while the "Upload preference" page is shown; off until then.
    auto* status = new platform::Timer(this);
    status->setObjectName(QStringLiteral("TimerStatus"));
    status->setPeriod(1000);
    status->setMode(platform::Timer::ModeOff);
    connect(status, &platform::Timer::Action, this, [this] { TimerStatus_Action(); });

    // Watches the calendars for as long as the window lives.
    auto* ical = new platform::Timer(this);
    ical->setObjectName(QStringLiteral("CheckiCalPref"));
    ical->setPeriod(500);
    ical->setMode(platform::Timer::ModeMultiple);
    connect(ical, &platform::Timer::Action, this, [this] { CheckiCalPref_Action(); });
}

} // namespace orrimo
