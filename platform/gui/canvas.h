#pragma once
// A canvas that shows a backdrop picture at its top-left corner.
#include <QPixmap>
#include <QWidget>

namespace gui {

class Canvas : public QWidget
{
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent = nullptr);

    QPixmap Backdrop() const { return m_backdrop; }
    void setBackdrop(const QPixmap& picture);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPixmap m_backdrop;
};

} // namespace gui
