/*
 * Builds the fixed-size window and turns a button click, or Return or Enter, into one attempt to
 * move the preferences file. The attempt runs synchronously in the click handler, and its outcome
 * either ends the program through the replaceable quit callback or leaves a reason in the message
 * line, ready for another try.
 */
#include "tools/prefsmover/window1.h"

#include "platform/files/user_folders.h"
#include "platform/gui/fonts.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace prefsmover {

namespace {

QLabel* label(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* text = new QLabel(parent);
    text->setObjectName(QString::fromLatin1(name));
    text->setGeometry(geometry);
    // Plain text shows file names and system errors literally, never as markup.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return text;
}

} // namespace

Window1::Window1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Window1"));
    setWindowTitle(QStringLiteral("Move preferences"));
    setFixedSize(300, 154);
    // Makes the event loop started in main return.
    quit = [] { QCoreApplication::exit(0); };

    QLabel* warning = label(this, "StaticText3", QRect(13, 32, 276, 63));
    warning->setWordWrap(true);
    warning->setFont(gui::controlFont(0, true, true));
    warning->setStyleSheet(QStringLiteral("color: #FF0000;"));
    warning->setText(QStringLiteral("This application saves the preferences of Orrimo onto the Desktop and erase "
                                    "them. It can be used if Orrimo is blocked by corrupted preferences."));

    m_staticText4 = label(this, "StaticText4", QRect(13, 86, 276, 20));
    m_staticText4->setFont(gui::controlFont(0));
    m_staticText4->setStyleSheet(QStringLiteral("color: #000000;"));

    m_pushButton1 = new QPushButton(QStringLiteral("Move preferences"), this);
    m_pushButton1->setObjectName(QStringLiteral("PushButton1"));
    m_pushButton1->setGeometry(49, 117, 202, 20);
    m_pushButton1->setFont(gui::controlFont(0));
    m_pushButton1->setDefault(true);
    m_pushButton1->setFocus();
    connect(m_pushButton1, &QPushButton::clicked, this, &Window1::PushButton1_Action);
}

void Window1::PushButton1_Action()
{
    const MoveResult result =
        MovePreferences(platform::SpecialFolder::PreferencesFile(), platform::SpecialFolder::Desktop());
    // Having no preferences file counts as done, so the program quits without a message.
    if (result.outcome == MoveOutcome::Moved || result.outcome == MoveOutcome::NothingToMove) {
        m_staticText4->clear();
        quit();
        return;
    }
    // After NotDeleted the copy already holds the name on the Desktop, so another click gives
    // NotMoved until that copy is moved away.
    m_staticText4->setText(result.reason);
    // The message line does not wrap, so a long reason is cut off there; the tooltip holds it in
    // full.
    m_staticText4->setToolTip(result.reason);
}

void Window1::keyPressEvent(QKeyEvent* event)
{
    // Return and Enter press the default button wherever the focus is.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Goes through the clicked signal, the same path as the mouse.
        m_pushButton1->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace prefsmover
