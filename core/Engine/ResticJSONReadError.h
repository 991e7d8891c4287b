#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

namespace halvet {

// A restic record that could not be read from JSON: names the key and what was wrong with it.
class ResticJSONReadError : public std::exception
{
public:
    explicit ResticJSONReadError(QString description);

    QString description() const { return m_description; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
};

} // namespace halvet
