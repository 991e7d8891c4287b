/*
 * Decodes UTF-8 in one stateless pass, so a sequence cut off at the end is an error instead of
 * waiting for more bytes.
 */
#include "StrictUtf8.h"

#include <QStringDecoder>

namespace halvet {

std::optional<QString> decodeStrictUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QString decodeUtf8OrEmpty(QByteArrayView bytes)
{
    return decodeStrictUtf8(bytes).value_or(QString());
}

} // namespace halvet
