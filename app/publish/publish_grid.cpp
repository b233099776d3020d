// The publish grid of the "Upload preference" tab: one row per calendar row, showing for the configuration chosen
// in `PupM_Upload` whether it publishes the calendar ("Publish") and the result of its last upload ("Status"),
// with that configuration's notification mail fields. Ticks reach the model only when the tab is stored.
#include "app/settings/insert_buttons.h"
#include "app/startup/config_model.h"
#include "app/startup/globals.h"
#include "app/startup/tab_store.h"
#include "app/window/window1.h"
#include "platform/gui/style_grid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace orrimo {

namespace {

void setStatusPicture(gui::StyleGrid* grid, int row, QChar mark)
{
    const auto& picture = mark == QLatin1Char('T')   ? Globals::OKpict
                          : mark == QLatin1Char('F') ? Globals::failedpict
                                                     : Globals::rienpict;
    if (picture)
        grid->setCellPicture(3, row, picture->Pic, picture->Left, picture->Top);
}

QChar markAt(const QString& marks, int r)
{
    return r <= marks.size() ? marks.at(r - 1) : QLatin1Char(' ');
}

} // namespace

void Window1::showpublish()
{
    auto* selector = control<QComboBox>(QStringLiteral("PupM_Upload"));
    if (selector->currentIndex() < 0)
        selector->setCurrentIndex(0);
    const int c = selector->currentIndex();
    CheckConfigIndex(*this, c);
    previous_Pup_upload = c;

    control<QLineEdit>(QStringLiteral("EmailName"))->setText(EmailAdress.at(c));
    control<QCheckBox>(QStringLiteral("CB_Changed"))->setChecked(EmailChanged.at(c));
    auto* message = control<QPlainTextEdit>(QStringLiteral("Message"));
    message->setPlainText(message_email.at(c));
    message->moveCursor(QTextCursor::Start);
    auto* subject = control<QLineEdit>(QStringLiteral("Subject"));
    subject->setText(subject_email.at(c));
    subject->setCursorPosition(0);
    subject->deselect();

    auto* grid = control<gui::StyleGrid>(QStringLiteral("CaltoPublish"));
    const auto* local = control<gui::StyleGrid>(QStringLiteral("local_ics"));
    grid->LockDrawing(true);
    grid->DeleteAllRows();
    for (int r = 1; r <= local->Rows(); ++r) {
        const int row = grid->AddRow();
        grid->setCellText(1, row, local->CellText(3, r));
        grid->setCellCheckIndent(2, row, 20);
        grid->setCellChecked(2, row, markAt(ToBePublish.at(c), r) == QLatin1Char('T'));
        setStatusPicture(grid, row, markAt(failedorok.at(c), r));
    }
    grid->LockDrawing(false);
}

void Window1::PupM_Upload_Change()
{
    if (initialisation)
        return;
    const int p = previous_Pup_upload;
    CheckConfigIndex(*this, p);
    auto* grid = control<gui::StyleGrid>(QStringLiteral("CaltoPublish"));
    if (StorePublishMarks(*this, p)) {
        // The results shown go behind those the configuration already holds, so its first characters keep the
        // results of the last run.
        for (int r = 1; r <= grid->Rows(); ++r) {
            const QString result = grid->CellText(6, r);
            failedorok[p] += result == QLatin1String("OK")       ? QLatin1Char('T')
                             : result == QLatin1String("Failed") ? QLatin1Char('F')
                                                                 : QLatin1Char(' ');
        }
    }
    EmailAdress[p] = control<QLineEdit>(QStringLiteral("EmailName"))->text();
    EmailChanged[p] = control<QCheckBox>(QStringLiteral("CB_Changed"))->isChecked();
    message_email[p] = control<QPlainTextEdit>(QStringLiteral("Message"))->toPlainText();
    subject_email[p] = control<QLineEdit>(QStringLiteral("Subject"))->text();
    previous_Pup_upload = control<QComboBox>(QStringLiteral("PupM_Upload"))->currentIndex();
    showpublish();
}

void Window1::PupM_Upload_GotFocus()
{
    DisableInsertButtons(*this);
}

void Window1::CB_UploadModCalendar_GotFocus()
{
    DisableInsertButtons(*this);
}

void Window1::UpLoadAll_GotFocus()
{
    DisableInsertButtons(*this);
}

void Window1::CaltoPublish_GotFocus()
{
    DisableInsertButtons(*this);
}

} // namespace orrimo
