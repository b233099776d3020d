/*
 * Shows an error text in a modal box, or hands it to the replacement function if one is set.
 */
#include "platform/gui/message_box.h"

#include <QMessageBox>

namespace gui {

namespace {

std::function<void(const QString&)>& replacement()
{
    static std::function<void(const QString&)> box;
    return box;
}

} // namespace

void MsgBox(const QString& message)
{
    if (replacement()) {
        replacement()(message);
        return;
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Orrimo"), message, QMessageBox::Ok);
    // Without this Qt would guess the format and might render markup found in the message.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void SetMessageBox(std::function<void(const QString&)> box)
{
    replacement() = std::move(box);
}

} // namespace gui
