#pragma once
// The progress wheel: a small spinner that turns while it is visible and enabled.
#include <QTimer>
#include <QWidget>

namespace gui {

class ProgressWheel : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressWheel(QWidget* parent = nullptr);

    int step() const { return m_step; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void changeEvent(QEvent*) override;

private:
    void updateTimer();

    QTimer m_timer;
    int m_step = 0;
};

} // namespace gui
