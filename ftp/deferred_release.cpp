#include "ftp/deferred_release.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <vector>

namespace ftp {

namespace {

class ReleaseHolder : public QObject
{
public:
    explicit ReleaseHolder(QObject* parent) : QObject(parent) {}
    ~ReleaseHolder() override { release(); }

    void add(std::shared_ptr<void> reference)
    {
        m_waiting.push_back(std::move(reference));
        if (m_waiting.size() == 1)
            QMetaObject::invokeMethod(this, &ReleaseHolder::release, Qt::QueuedConnection);
    }

private:
    void release()
    {
        // Destructors may ask for further releases: take the list first.
        while (!m_waiting.empty()) {
            std::vector<std::shared_ptr<void>> now;
            now.swap(m_waiting);
        }
    }

    std::vector<std::shared_ptr<void>> m_waiting;
};

} // namespace

void ReleaseLater(std::shared_ptr<void> reference)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return; // no event loop any more: the reference goes now
    static QPointer<ReleaseHolder> holder;
    if (!holder)
        holder = new ReleaseHolder(app);
    holder->add(std::move(reference));
}

} // namespace ftp
