#pragma once

#include "Persistence/WorkspaceValueCodec.h"

#include <QUuid>
#include <QVariant>
#include <optional>

namespace halvet {

// The form in which QML reads and writes an optional field: the value, or undefined for none.
// Identifiers travel as their upper-case text, which QML can compare and show.
template <typename T>
QVariant optionalToVariant(const std::optional<T> &value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

inline QVariant optionalToVariant(const std::optional<QUuid> &value)
{
    return value ? QVariant(WorkspaceValueCodec::uuidText(*value)) : QVariant();
}

// Undefined, null or a value of another type reads as none.
template <typename T>
std::optional<T> variantToOptional(const QVariant &value)
{
    if (!value.isValid() || value.isNull() || !value.canConvert<T>())
        return std::nullopt;
    return value.value<T>();
}

template <>
inline std::optional<QUuid> variantToOptional<QUuid>(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    if (value.metaType() == QMetaType::fromType<QUuid>())
        return value.value<QUuid>();
    return WorkspaceValueCodec::uuidFromText(value.toString());
}

} // namespace halvet
