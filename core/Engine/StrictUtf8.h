#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace halvet {

// Decodes bytes as UTF-8; nullopt when they are not valid UTF-8 (no replacement characters).
std::optional<QString> decodeStrictUtf8(QByteArrayView bytes);

// The same, with an empty text for bytes that are not valid UTF-8.
QString decodeUtf8OrEmpty(QByteArrayView bytes);

} // namespace halvet
