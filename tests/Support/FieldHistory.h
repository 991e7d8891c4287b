#pragma once

#include <QList>
#include <QObject>

namespace halvet::test {

// The values one field of a view-model part took, as a screen that follows the part's changed()
// sees them: the value read when the history starts, then each one that differs from the last.
template <typename T>
class FieldHistory
{
public:
    template <typename Part, typename Read>
    FieldHistory(Part &part, Read read)
        : m_values{read()}
    {
        QObject::connect(&part, &Part::changed, &m_receiver, [this, read] {
            T value = read();
            if (!(value == m_values.constLast()))
                m_values.append(std::move(value));
        });
    }

    // How many times the field changed.
    qsizetype changes() const { return m_values.size() - 1; }
    const QList<T> &values() const { return m_values; }

private:
    // Ends the connection with the history.
    QObject m_receiver;
    QList<T> m_values;
};

} // namespace halvet::test
