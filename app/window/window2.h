#pragma once
// The About window: "Version" above the running version, a credit line, the credits and the application's
// icon. Fixed in size; each opening makes a new window, which deletes itself when closed.
#include "platform/gui/control_lookup.h"

#include <QWidget>

namespace orrimo {

class Window2 : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 299;
    static constexpr int kHeight = 204;

    // `version` is the running version text that the window shows once it opens.
    explicit Window2(const QString& version, QWidget* parent = nullptr);

    template <class T> T* control(const QString& name, int index = gui::kNoIndex) const
    {
        return m_controls.find<T>(name, index);
    }

    // Makes and shows a new About window.
    static Window2* open(const QString& version);

private:
    void Event_Open();

    QString m_version;
    gui::ControlIndex m_controls{this};
};

} // namespace orrimo
