/*
 * Shows one update window whose whole text is rewritten at each step of a single page request. The
 * constructor lays out the window, makes the controls and the HTTP client, then sends the request.
 * From there the client's events drive everything: each handler builds a complete text and hands
 * it to setResponse, and only a received page can reveal the download button. Closing sets
 * m_closed, which the text writer and the page handler test before they touch a control.
 */
#include "app/web/about_box.h"

#include "app/startup/globals.h"
#include "app/web/update_addresses.h"
#include "app/web/version_page.h"
#include "app/window/control_builder.h"

#include "platform/gui/tab_panel.h"
#include "platform/gui/url_opener.h"
#include "platform/http/basic_http.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace orrimo {

namespace {
const QString kEOL = QStringLiteral("\n");
}

AboutBox::AboutBox(QWidget* parent) : QWidget(parent, Qt::Window)
{
    // The order matters: Event_Open writes to the text area and uses m_socket, and both exist only
    // once CreateControls has run.
    Layout();
    CreateControls();
    Event_Open();
}

AboutBox::~AboutBox() = default;

AboutBox* AboutBox::open()
{
    // Made without a parent and deleted by its own close, so a caller must not use the returned
    // pointer after the window has closed.
    auto* box = new AboutBox;
    box->show();
    return box;
}

void AboutBox::Layout()
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("Search for update"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    // A close button only: no minimise or maximise button, not resizable.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
}

void AboutBox::CreateControls()
{
    ControlBuilder b(this, nullptr);
    QPlainTextEdit* response = b.textArea(QStringLiteral("reponseupdate"), 0, {20, 42, 247, 72}, QString());
    response->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    response->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    response->setStyleSheet(QStringLiteral("QPlainTextEdit { color: black; background: white; }"));

    QLabel* author = b.label(QStringLiteral("Author"), gui::kNoIndex, 0, {15, 14, 132, 20}, QStringLiteral("Orrimo"),
                             Look().size(12).italic(true));
    QPalette palette = author->palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    author->setPalette(palette);

    // Starts hidden; Socket1_PageReceived shows it once the page names a newer version.
    QPushButton* dl =
        b.button(QStringLiteral("DL"), 0, {20, 126, 93, 20}, QStringLiteral("Download"), Look().visible(false));
    QPushButton* close = b.button(QStringLiteral("PushButton1"), 0, {208, 126, 69, 20}, QStringLiteral("Close"));
    for (QPushButton* button : {dl, close}) {
        button->setDefault(false);
        button->setAutoDefault(false);
    }

    m_socket = new platform::BasicHTTP(this);
    m_socket->setObjectName(QStringLiteral("Socket1"));

    connect(dl, &QPushButton::clicked, this, [this] { DL_Action(); });
    connect(close, &QPushButton::clicked, this, [this] { PushButton1_Action(); });
    // Each callback forwards to a virtual method, so a subclass can override the reaction to an
    // event without binding the client again.
    m_socket->SockConnected = [this] { Socket1_SockConnected(); };
    m_socket->OperationError = [this](const QString& message, bool flag) { Socket1_OperationError(message, flag); };
    m_socket->TCPError = [this](int code) { Socket1_TCPError(code); };
    m_socket->ProtocolError = [this](int status, const platform::HTTPHeaders&) { Socket1_ProtocolError(status); };
    m_socket->PageReceived = [this](const QString& type, const QByteArray& page, bool viaGrab) {
        Socket1_PageReceived(type, page, viaGrab);
    };
    m_socket->Cancelled = [this] { Socket1_Cancelled(); };
}

void AboutBox::Event_Open()
{
    // Written before the request starts, so that the texts of the client's events replace this one
    // and not the reverse.
    setResponse(QLatin1String("Your version is ") + Globals::version + kEOL + QLatin1String("Initialization...") +
                kEOL);
    const QString address = VersionPageAddress();
    if (address.trimmed().isEmpty()) {
        // No version page is configured for this build: nothing is requested.
        setResponse(failureText());
        return;
    }
    m_socket->Get(address);
}

void AboutBox::setResponse(const QString& text)
{
    if (m_closed)
        return;
    control<QPlainTextEdit>(QStringLiteral("reponseupdate"))->setPlainText(text);
}

QString AboutBox::failureText() const
{
    // Shared by every outcome without a page: no configured address, an operation or TCP error, a
    // refused status and a cancelled request all read the same to the user.
    return QLatin1String("Your version is ") + Globals::version + kEOL + QLatin1String("Network not available...") +
           kEOL;
}

void AboutBox::Socket1_SockConnected()
{
    setResponse(QLatin1String("Your version is ") + Globals::version + kEOL + QLatin1String("Waiting for reply...") +
                kEOL);
}

void AboutBox::Socket1_OperationError(const QString&, bool)
{
    setResponse(failureText());
}

void AboutBox::Socket1_TCPError(int)
{
    setResponse(failureText());
}

void AboutBox::Socket1_Cancelled()
{
    setResponse(failureText());
}

void AboutBox::Socket1_ProtocolError(int)
{
    setResponse(failureText());
    close();
}

void AboutBox::Socket1_PageReceived(const QString&, const QByteArray& page, bool)
{
    if (m_closed)
        return;
    const VersionPage version(VersionPageText(page));
    QString text = QLatin1String("Your version is ") + Globals::version + kEOL +
                   QLatin1String("Up-to-date version is ") + version.firstLine();
    // With 3.1.0 running (301), a page "3.2.1" then "New icons" gives 302.01, so the text ends
    // with the upgrade line and "New icons". An equal or older number takes the other branch and
    // leaves the button hidden.
    if (IsNewerThanRunning(version)) {
        text += kEOL + QLatin1String("You need to upgrade !");
        for (qsizetype i = 1; i < version.lines.size(); ++i)
            text += kEOL + version.lines[i];
        gui::TabPanel::setControlVisible(control<QPushButton>(QStringLiteral("DL")), true);
    } else {
        text += kEOL + QLatin1String("You're up-to-date !");
    }
    setResponse(text);
}

void AboutBox::DL_Action()
{
    // The address is looked up at the click, not kept from when the window opened.
    gui::OpenURL(DownloadAddress());
}

void AboutBox::PushButton1_Action()
{
    close();
}

void AboutBox::closeEvent(QCloseEvent* event)
{
    // The request ends with the window: no handler of a closed window changes anything.
    m_closed = true;
    // Comes after m_closed is set: should cancelling raise Cancelled, its handler then finds the
    // window closed and writes nothing.
    m_socket->Cancel();
    QWidget::closeEvent(event);
}

} // namespace orrimo
