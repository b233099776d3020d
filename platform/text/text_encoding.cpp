#include "platform/text/text_encoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace platform {

bool TextEncoding::isValid() const
{
    if (m_name.isEmpty())
        return false;
    const QByteArray name = m_name.toLatin1();
    return QStringEncoder(name.constData()).isValid() && QStringDecoder(name.constData()).isValid();
}

QByteArray TextEncoding::encode(const QString& text) const
{
    const QByteArray name = m_name.toLatin1();
    QStringEncoder encoder(name.constData());
    if (!encoder.isValid())
        return text.toLatin1();
    return encoder.encode(text);
}

QString TextEncoding::decode(const QByteArray& bytes) const
{
    const QByteArray name = m_name.toLatin1();
    QStringDecoder decoder(name.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

} // namespace platform
