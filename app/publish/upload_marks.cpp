/*
 * Records the outcome of each upload and keeps the run's message line consistent as results and
 * mail failures arrive in any order. A result is traced from its record to a present calendar row,
 * marked in the configuration's result string and, when that configuration is shown, on the grid.
 * Marking and counting are separate steps, and the run is complete when the two counters reach the
 * number queued. Failures are remembered with their run number, so a new run needs no reset.
 */
#include "app/publish/upload_marks.h"

#include "app/publish/message_join.h"
#include "app/startup/config_model.h"
#include "app/startup/globals.h"
#include "app/window/window1.h"
#include "platform/gui/grid_row_index.h"
#include "platform/gui/progress_wheel.h"
#include "platform/gui/style_grid.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace orrimo {

namespace {

const QString kMailError = QStringLiteral("Error when sending email");

// The run whose notification mail failed last (0: none; runs count from 1).
quint64 g_mailFailedRun = 0;

// The run whose result failed last (0: none) and that failure's reason.
quint64 g_resultFailedRun = 0;
// Not cleared between runs: it has meaning only while g_resultFailedRun is the current run.
QString g_lastFailure;

QLabel* runMessageLine(Window1& w)
{
    return w.control<QLabel>(QStringLiteral("StaticText1"), 8);
}

} // namespace

// "Upload_2_15" gives 2 and 15. The outputs are untouched when the shape is wrong, but
// "Upload_1_x" sets them to 1 and 0 before returning false, so use them only on true.
bool ParseUploadID(const QString& id, int* c, int* r)
{
    const QStringList fields = id.split(QLatin1Char('_'));
    if (fields.size() != 3 || fields[0] != QLatin1String("Upload"))
        return false;
    bool okC = false;
    bool okR = false;
    *c = fields[1].toInt(&okC);
    *r = fields[2].toInt(&okR);
    return okC && okR;
}

QString UploadID(int c, int r)
{
    return QStringLiteral("Upload_") + QString::number(c) + QLatin1Char('_') + QString::number(r);
}

int UploadRecordRow(const Window1& w, const UploadRecord& record)
{
    if (record.run != Globals::uploadRun || record.c < 0 || record.c >= ConfigCount(w))
        return 0;
    // The index alone is not enough: after a configuration is removed, the same index can hold
    // another one.
    if (w.control<QComboBox>(QStringLiteral("PupM_PHP"))->itemText(record.c) != record.configName)
        return 0;
    // Called for every progress event: the row is a probe of the grid's row index, not a walk of its rows.
    const auto* local = w.control<gui::StyleGrid>(QStringLiteral("local_ics"));
    // Entry 0 of `moddate` stands for no row, hence the minus 1: with 5 grid rows and 5 entries,
    // only rows 1 to 4 count.
    const int rows = qMin(local->Rows(), int(w.moddate.size()) - 1);
    const int r = gui::FirstRowWithTexts(*local, 1, record.folder, 2, record.file);
    return r <= rows ? r : 0; // the first row with the calendar is past the rows that have an upload time
}

// Marking row 4 of "T" with "F" pads it to four characters and gives "T  F". A row below 1 leaves
// the text as it is.
QString SetMarkAt(const QString& marks, int r, QChar mark)
{
    if (r < 1)
        return marks;
    QString out = marks;
    if (out.size() < r)
        out = out.leftJustified(r, QLatin1Char(' '));
    out[r - 1] = mark;
    return out;
}

int ShownUploadConfig(const Window1& w)
{
    return w.control<QComboBox>(QStringLiteral("PupM_Upload"))->currentIndex();
}

int PublishGridRow(const Window1& w, int c, int r)
{
    if (c != ShownUploadConfig(w))
        return 0;
    const auto* grid = w.control<gui::StyleGrid>(QStringLiteral("CaltoPublish"));
    // When the grid's row count differs from the calendar list's, its row numbers cannot be
    // matched to calendars, so no row is returned.
    if (grid->Rows() != CalendarRowCount(w) || r < 1 || r > grid->Rows())
        return 0;
    return r;
}

void MarkUploadResult(Window1& w, int c, int r, bool ok, int progressValue)
{
    CheckConfigIndex(w, c);
    // The string is marked before the grid is looked at, so the result of a configuration that is
    // not shown is kept too.
    w.failedorok[c] = SetMarkAt(w.failedorok[c], r, ok ? QLatin1Char('T') : QLatin1Char('F'));
    const int row = PublishGridRow(w, c, r);
    if (row == 0)
        return;
    auto* grid = w.control<gui::StyleGrid>(QStringLiteral("CaltoPublish"));
    const auto& picture = ok ? Globals::OKpict : Globals::failedpict;
    if (picture)
        grid->setCellPicture(3, row, picture->Pic, picture->Left, picture->Top);
    grid->setCellText(6, row, ok ? QStringLiteral("OK") : QStringLiteral("Failed"));
    const int maximum = grid->CellProgressMaximum(4, row);
    // A negative value fills the bar: -1 with a maximum of 200 sets 200 of 200.
    grid->setCellProgress(4, row, progressValue < 0 ? maximum : progressValue, maximum);
}

void CountUploadResult(bool ok)
{
    if (ok)
        ++Globals::OK;
    else
        ++Globals::failed;
}

// The test is for equality, so each result must be counted exactly once: with 3 queued, a fourth
// count would pass the total. A run that queued nothing is complete at once.
bool UploadRunComplete()
{
    return Globals::OK + Globals::failed == Globals::nbpublishcal;
}

void ShowMailFailure(Window1& w, quint64 run)
{
    g_mailFailedRun = run;
    runMessageLine(w)->setText(kMailError);
}

void ShowRunMessage(Window1& w, const QString& text)
{
    // Run 0 is excluded because both numbers start at 0, which would otherwise read as a failed
    // mail before the first run.
    const bool mailFailed = Globals::uploadRun != 0 && g_mailFailedRun == Globals::uploadRun;
    runMessageLine(w)->setText(mailFailed ? JoinMessages(text, kMailError) : text);
}

void ShowRunFailure(Window1& w, const QString& reason)
{
    g_resultFailedRun = Globals::uploadRun;
    g_lastFailure = reason;
    ShowRunMessage(w, reason);
}

QString RunEndMessage()
{
    const bool failed = Globals::uploadRun != 0 && g_resultFailedRun == Globals::uploadRun;
    return failed ? g_lastFailure : QStringLiteral("Transfer complete");
}

// A null message leaves the line as it stands; the wheel and the button are reset either way.
void EndUploadRun(Window1& w, const QString* message)
{
    if (message)
        ShowRunMessage(w, *message);
    w.control<gui::ProgressWheel>(QStringLiteral("PW_UploadAll"))->setVisible(false);
    w.control<QPushButton>(QStringLiteral("UpLoadAll"))->setEnabled(true);
}

} // namespace orrimo
