#pragma once

#include "PlanEditorTab.h"

#include "Engine/RetentionPreset.h"
#include "Persistence/BackupPlan.h"
#include "Persistence/PlanSchedule.h"

#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace halvet {

// The plan editor's form: an editable copy of a plan, or the defaults of a new one. Every draft
// has its own new identity, so two drafts made from the same plan are never equal.
struct PlanDraft
{
    Q_GADGET
    Q_PROPERTY(QString id READ idText CONSTANT)
    Q_PROPERTY(PlanEditorTab activeTab MEMBER activeTab)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(bool isEnabled MEMBER isEnabled)
    Q_PROPERTY(QStringList sources MEMBER sources)
    Q_PROPERTY(bool wakeCatchUp MEMBER wakeCatchUp)
    Q_PROPERTY(bool preventSleep MEMBER preventSleep)
    Q_PROPERTY(bool pauseOnHotspot MEMBER pauseOnHotspot)
    Q_PROPERTY(bool pauseOnBattery20 MEMBER pauseOnBattery20)
    Q_PROPERTY(bool devCaches MEMBER devCaches)
    Q_PROPERTY(bool cloudFiles MEMBER cloudFiles)
    Q_PROPERTY(qint64 maxFileSizeGB MEMBER maxFileSizeGB)
    Q_PROPERTY(QString customGlobsText MEMBER customGlobsText)

public:
    QUuid id;
    // The plan being edited; absent for a new plan.
    std::optional<QUuid> existingPlanID;
    PlanEditorTab activeTab = PlanEditorTab::sources;
    QString name;
    bool isEnabled = true;
    QStringList sources;
    // In order; the first is the primary destination.
    QList<QUuid> destinationIDs;
    PlanSchedule schedule = PlanSchedule::daily22;
    bool wakeCatchUp = true;
    bool preventSleep = true;
    bool pauseOnHotspot = true;
    bool pauseOnBattery20 = true;
    bool devCaches = true;
    bool cloudFiles = true;
    // 0 means no limit.
    qint64 maxFileSizeGB = 5;
    // One pattern per line.
    QString customGlobsText;
    RetentionPreset retentionPreset = RetentionPreset::keepAll;

    // A draft of `from`, or of a new plan with the defaults when there is none: a new identity,
    // the sources tab, and the plan's fields (a plan without destinations gets the default
    // destination, when one is given).
    PlanDraft(const std::optional<BackupPlan> &from, const std::optional<QUuid> &defaultDestinationID,
              const QString &defaultName);
    // An empty form (what QML gets for a value it creates).
    PlanDraft() = default;

    QString idText() const;

    // The sources as a plan stores them: trimmed, blank entries dropped.
    QStringList cleanedSources() const;
    // The custom exclusions of `customGlobsText`: one pattern a line, whatever ends the lines
    // (CR LF, LF, CR, vertical tab, form feed, next line, line and paragraph separators), each
    // trimmed, blank lines dropped, in order.
    QStringList customExcludes() const;
    // What ends a line of `customGlobsText`.
    static const QRegularExpression &ruleLineBreaks();

    bool operator==(const PlanDraft &) const = default;
};

} // namespace halvet
