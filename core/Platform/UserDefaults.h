#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

namespace halvet {

// The user's settings under the "halvet.*" keys, in the application's settings file (QSettings,
// organisation and application "Halvet"). Writes made through it are announced, so a view that
// shows a setting follows it at once. Used on the GUI thread only.
class UserDefaults : public QObject
{
    Q_OBJECT

public:
    // The instance the whole application shares.
    static UserDefaults &standard();

    QVariant value(const QString &key, const QVariant &defaultValue = {}) const;
    bool contains(const QString &key) const;
    // Stores `value` under `key` and announces the change when the stored value differs.
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);

    // Boolean setting: the stored value, or `defaultValue` when the key is absent.
    bool boolValue(const QString &key, bool defaultValue) const;

signals:
    void didChange(const QString &key);

private:
    explicit UserDefaults(QObject *parent = nullptr);
};

} // namespace halvet
