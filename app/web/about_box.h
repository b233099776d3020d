#pragma once
// The update window "Search for update": shows the running version, fetches the version page with its own
// HTTP client (Socket1) and shows the published version and the verdict; when the published version is newer,
// the release news and a "Download" button that opens the download address in the web browser. Each window
// makes one request when it opens; closing it ends the request. It deletes itself when closed.
#include "platform/gui/control_lookup.h"

#include <QByteArray>
#include <QWidget>

namespace platform {
class BasicHTTP;
}

namespace orrimo {

class AboutBox : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 297;
    static constexpr int kHeight = 152;

    explicit AboutBox(QWidget* parent = nullptr);
    ~AboutBox() override;

    template <class T> T* control(const QString& name, int index = gui::kNoIndex) const
    {
        return gui::findControl<T>(this, name, index);
    }
    platform::BasicHTTP* Socket1() const { return m_socket; }

    // Makes and shows a new update window (its request is already on its way).
    static AboutBox* open();

    virtual void DL_Action();
    virtual void PushButton1_Action();
    virtual void Socket1_SockConnected();
    virtual void Socket1_OperationError(const QString& message, bool flag);
    virtual void Socket1_TCPError(int code);
    virtual void Socket1_ProtocolError(int status);
    virtual void Socket1_PageReceived(const QString& type, const QByteArray& page, bool viaGrab);
    virtual void Socket1_Cancelled();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Layout();
    void CreateControls();
    void Event_Open();
    void setResponse(const QString& text);
    QString failureText() const;

    platform::BasicHTTP* m_socket = nullptr;
    bool m_closed = false;
};

} // namespace orrimo
