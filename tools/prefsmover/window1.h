#pragma once
// PrefsMover's only window: a warning text, a message line and the default button "Move preferences".
#include "tools/prefsmover/prefs_move.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace prefsmover {

class Window1 : public QWidget
{
    Q_OBJECT
public:
    explicit Window1(QWidget* parent = nullptr);

    // The button's work: moves the preferences file, then quits, unless the file stayed where it was; then the
    // message line says why and the window stays open until the user closes it.
    void PushButton1_Action();

    // Ends the program with status 0; tests replace it.
    std::function<void()> quit;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_staticText4 = nullptr;
    QPushButton* m_pushButton1 = nullptr;
};

} // namespace prefsmover
