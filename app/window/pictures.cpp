#include "app/window/pictures.h"

#include <QFile>
#include <stdexcept>

static void initPictureResources()
{
    // The pictures are compiled into a static library: register them before the first use.
    Q_INIT_RESOURCE(pictures);
}

namespace orrimo {

QPixmap projectPicture(const QString& name)
{
    static const bool registered = (initPictureResources(), true);
    (void)registered;
    const QString path = QStringLiteral(":/pictures/") + name + QStringLiteral(".png");
    QPixmap pic;
    if (!QFile::exists(path) || !pic.load(path))
        throw std::runtime_error("No picture " + name.toStdString());
    return pic;
}

} // namespace orrimo
