#pragma once

#include "PlanDraft.h"

#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace halvet {

// The modal sheet over the main window. The screens present a sheet by its `id`: two values
// with the same `id` are the same sheet.
class ActiveSheet
{
    Q_GADGET
    Q_PROPERTY(QString id READ id CONSTANT)
    // "addLocation", "editLocation", "planEditor", "fdaGuide" or "diagnosticLogs".
    Q_PROPERTY(QString name READ name CONSTANT)

public:
    enum class Kind { addLocation, editLocation, planEditor, fdaGuide, diagnosticLogs };
    Q_ENUM(Kind)

    // The full-disk-access guide (what QML gets for a value it creates).
    ActiveSheet() = default;
    // The add-location sheet; the draft is the plan editor to return to afterwards.
    static ActiveSheet addLocation(const std::optional<PlanDraft> &returnDraft);
    static ActiveSheet editLocation(const QUuid &locationID);
    // The edit-location sheet with a probe of the server's host key started as it opens (the
    // same sheet as editLocation's).
    static ActiveSheet editLocationProbingHostKey(const QUuid &locationID);
    static ActiveSheet planEditor(const PlanDraft &draft);
    static ActiveSheet fdaGuide() { return ActiveSheet(Kind::fdaGuide); }
    static ActiveSheet diagnosticLogs() { return ActiveSheet(Kind::diagnosticLogs); }

    Kind kind() const { return m_kind; }
    QString name() const;
    // The draft of addLocation (when given) and planEditor.
    const std::optional<PlanDraft> &draft() const { return m_draft; }
    // The location of editLocation.
    const QUuid &locationID() const { return m_locationID; }
    // The edit-location sheet starts a probe of the host key as it opens.
    bool probesHostKey() const { return m_probesHostKey; }

    // "add-loc-" + the draft's id or "root", "edit-loc-" + the location's id, "plan-" + the
    // draft's id, "fda-guide", "diagnostic-logs"; identifiers as upper-case text.
    QString id() const;

    bool operator==(const ActiveSheet &) const = default;

private:
    explicit ActiveSheet(Kind kind)
        : m_kind(kind)
    {
    }

    Kind m_kind = Kind::fdaGuide;
    std::optional<PlanDraft> m_draft;
    QUuid m_locationID;
    bool m_probesHostKey = false;
};

} // namespace halvet
