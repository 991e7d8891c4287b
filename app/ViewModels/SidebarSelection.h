#pragma once

#include <QHashFunctions>
#include <QObject>
#include <QString>
#include <QUuid>

namespace halvet {

// What is selected in the main window's sidebar: a plan or a storage location, by identifier.
// Equal when the case and the identifier are equal.
class SidebarSelection
{
    Q_GADGET
    Q_PROPERTY(bool isPlan READ isPlan CONSTANT)
    Q_PROPERTY(bool isLocation READ isLocation CONSTANT)
    // The identifier as upper-case text.
    Q_PROPERTY(QString id READ idText CONSTANT)

public:
    enum class Kind { plan, location };
    Q_ENUM(Kind)

    // A plan selection with the null identifier (what QML gets for a value it creates).
    SidebarSelection() = default;
    static SidebarSelection plan(const QUuid &planID) { return SidebarSelection(Kind::plan, planID); }
    static SidebarSelection location(const QUuid &locationID) { return SidebarSelection(Kind::location, locationID); }

    Kind kind() const { return m_kind; }
    const QUuid &id() const { return m_id; }
    bool isPlan() const { return m_kind == Kind::plan; }
    bool isLocation() const { return m_kind == Kind::location; }
    QString idText() const;

    bool operator==(const SidebarSelection &) const = default;
    friend size_t qHash(const SidebarSelection &selection, size_t seed = 0)
    {
        return qHashMulti(seed, int(selection.m_kind), selection.m_id);
    }

private:
    SidebarSelection(Kind kind, const QUuid &id)
        : m_kind(kind)
        , m_id(id)
    {
    }

    Kind m_kind = Kind::plan;
    QUuid m_id;
};

} // namespace halvet
