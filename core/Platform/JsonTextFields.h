#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace halvet {

// A flat JSON object of text fields, as the small documents kept in the keyring and in a recovery
// kit's QR code are. Reading: a field that is there but holds no string makes the whole object
// unreadable; a missing or null optional field is simply absent.
class JsonTextFields
{
public:
    // Nothing when the text is no JSON object.
    static std::optional<JsonTextFields> parse(const QByteArray &json);

    // The string under `key`; empty when it is missing, null or no string (then unreadable).
    QString required(const QString &key);
    // The string under `key`; nothing when it is missing or null, nothing and unreadable when it
    // holds another kind of value.
    std::optional<QString> optional(const QString &key);
    bool readable() const { return m_readable; }

    // Writing: `key` with its value when the value is there, nothing otherwise.
    static void insertPresent(QJsonObject &object, const QString &key, const std::optional<QString> &value);

private:
    explicit JsonTextFields(QJsonObject object);

    QJsonObject m_object;
    bool m_readable = true;
};

} // namespace halvet
