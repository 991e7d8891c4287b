#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace halvet {

class PlanEditorSheetState;

// The rules of the plan editor's exclusions tab: the developer preset, dataless cloud files, the
// size limit and the custom patterns of the draft, and the live path tester, which shows whether
// a backup with the rules as edited would leave the typed path out, and by which rule (a path
// outside the draft's sources is left out as such, and so is one in a storage location's
// repository).
//
// The tester never reads the disk while the user types: its verdict is worked out at once from
// the path's text and what is known of the path on disk, and the path is looked up (off the GUI
// thread, once) only after typing has paused; the verdict follows when the answer is in.
class PlanEditorExclusionsTabState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the plan editor's state.")

    Q_PROPERTY(QString devCachesTitle READ devCachesTitle NOTIFY changed)
    Q_PROPERTY(QString devCachesSubtitle READ devCachesSubtitle NOTIFY changed)
    Q_PROPERTY(QString cloudFilesTitle READ cloudFilesTitle NOTIFY changed)
    Q_PROPERTY(QString cloudFilesSubtitle READ cloudFilesSubtitle NOTIFY changed)
    Q_PROPERTY(QString cloudFilesHelpTopic READ cloudFilesHelpTopic CONSTANT)
    Q_PROPERTY(bool cloudFilesSwitchEnabled READ cloudFilesSwitchEnabled CONSTANT)
    Q_PROPERTY(QString sizeLimitTitle READ sizeLimitTitle NOTIFY changed)
    Q_PROPERTY(QString sizeLimitSubtitle READ sizeLimitSubtitle NOTIFY changed)
    Q_PROPERTY(QStringList sizeLimitLabels READ sizeLimitLabels NOTIFY changed)
    Q_PROPERTY(QString customRulesTitle READ customRulesTitle NOTIFY changed)
    Q_PROPERTY(QString testerTitle READ testerTitle NOTIFY changed)
    Q_PROPERTY(QString testerPlaceholder READ testerPlaceholder CONSTANT)

    Q_PROPERTY(bool devCaches READ devCaches WRITE setDevCaches NOTIFY changed)
    Q_PROPERTY(bool cloudFiles READ cloudFiles WRITE setCloudFiles NOTIFY changed)
    // What the switch draws: a switch that cannot act is drawn off; the stored value stays.
    Q_PROPERTY(bool cloudFilesShownOn READ cloudFilesShownOn NOTIFY changed)
    // The size limit's place among sizeLimitValues(); -1 for a value not offered there.
    Q_PROPERTY(int sizeLimitIndex READ sizeLimitIndex WRITE setSizeLimitIndex NOTIFY changed)
    Q_PROPERTY(QString customGlobsText READ customGlobsText WRITE setCustomGlobsText NOTIFY changed)
    Q_PROPERTY(QString liveTestPath READ liveTestPath WRITE setLiveTestPath NOTIFY changed)
    // The rules restic refuses, named on one line under the editor, which keeps its place while
    // empty: "Invalid rule: " and the first of them, and how many more the box marks.
    Q_PROPERTY(QString refusedRulesText READ refusedRulesText NOTIFY changed)
    // What that line says while no rule is refused, quietly: how the box's lines are used.
    Q_PROPERTY(QString rulesHint READ rulesHint NOTIFY changed)
    // Where each line of the box that holds a refused rule begins (a character position): the
    // box marks those lines.
    Q_PROPERTY(QList<int> refusedRuleLineStarts READ refusedRuleLineStarts NOTIFY changed)
    Q_PROPERTY(QString verdictText READ verdictText NOTIFY changed)
    Q_PROPERTY(bool verdictExcluded READ verdictExcluded NOTIFY changed)
    Q_PROPERTY(QColor verdictColor READ verdictColor NOTIFY changed)

public:
    explicit PlanEditorExclusionsTabState(PlanEditorSheetState *sheet);

    // The tester's text when the sheet is shown.
    static QString initialTestPath();
    // The size limits offered, in GB: 0 (no limit), 1, 5, 10.
    static QList<qint64> sizeLimitValues();
    // How long typing must pause before the tester's path is looked up on disk.
    static constexpr int lookUpDelayMs = 400;

    QString devCachesTitle() const;
    QString devCachesSubtitle() const;
    QString cloudFilesTitle() const;
    // Why the switch is disabled (CloudPlaceholderSwitch).
    QString cloudFilesSubtitle() const;
    QString cloudFilesHelpTopic() const;
    bool cloudFilesSwitchEnabled() const;
    QString sizeLimitTitle() const;
    QString sizeLimitSubtitle() const;
    QStringList sizeLimitLabels() const;
    QString customRulesTitle() const;
    QString testerTitle() const;
    QString testerPlaceholder() const { return QStringLiteral("~/Workspaces/..."); }

    bool devCaches() const;
    void setDevCaches(bool on);
    bool cloudFiles() const;
    bool cloudFilesShownOn() const { return cloudFilesSwitchEnabled() && cloudFiles(); }
    void setCloudFiles(bool on);
    int sizeLimitIndex() const;
    void setSizeLimitIndex(int index);
    QString customGlobsText() const;
    void setCustomGlobsText(const QString &text);
    QString liveTestPath() const { return m_liveTestPath; }
    void setLiveTestPath(const QString &path);

    QString refusedRulesText() const;
    QString rulesHint() const;
    QList<int> refusedRuleLineStarts() const;
    // While restic refuses a rule no backup runs: the tester points at the line under the rules,
    // which names it, instead of naming it a second time.
    QString verdictText() const;
    bool verdictExcluded() const;
    QColor verdictColor() const;

    // The example path of a sheet shown anew.
    void reset();

signals:
    void changed();

private:
    struct Verdict
    {
        bool excluded = false;
        bool outsideSources = false;
        bool behindLink = false;
        // In a storage location's repository, which every backup leaves out.
        bool repository = false;
        QString rule;
        // The first rule restic refuses, if any.
        QString refusedRule;
    };
    // The verdict on the tester's path; with `lookUp`, what the disk must tell is requested.
    Verdict evaluate(bool lookUp) const;
    Verdict verdict() const;
    void lookUpTestPath();

    PlanEditorSheetState *m_sheet;
    QString m_liveTestPath;
    QTimer m_lookUpDelay;
};

} // namespace halvet
