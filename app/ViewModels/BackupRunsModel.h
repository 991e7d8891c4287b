#pragma once

#include "DestinationProgressStatus.h"
#include "PartFields.h"
#include "TaskHandle.h"
#include "WorkbenchContext.h"

#include "Engine/BackupSummaryEvent.h"
#include "Localization/AppLanguage.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>
#include <utility>

namespace halvet {

// A backup run and its progress: which plan runs, its destinations' rows, the figures of the
// destination being written, the run's summary, and each plan's warnings and error of its last
// run.
class BackupRunsModel : public QObject
{
    Q_OBJECT

public:
    explicit BackupRunsModel(const WorkbenchContext &context, QObject *parent = nullptr);

    const std::optional<QUuid> &activeBackupPlanID() const { return m_activeBackupPlanID; }
    const QList<DestinationProgressStatus> &destinationStatuses() const { return m_destinationStatuses; }
    double backupPercentDone() const { return m_backupPercentDone; }
    qint64 backupFilesDone() const { return m_backupFilesDone; }
    qint64 backupTotalFiles() const { return m_backupTotalFiles; }
    const QString &backupCurrentFile() const { return m_backupCurrentFile; }
    const std::optional<BackupSummaryEvent> &lastBackupSummary() const { return m_lastBackupSummary; }
    int skippedFileLogCountInCurrentRun() const { return m_skippedFileLogCountInCurrentRun; }
    const QHash<QUuid, QString> &lastBackupWarningByPlanID() const { return m_lastBackupWarningByPlanID; }
    const QHash<QUuid, QString> &lastBackupErrorByPlanID() const { return m_lastBackupErrorByPlanID; }
    const TaskHandlePtr &activeBackupTask() const { return m_activeBackupTask; }
    bool hasActiveBackupTask() const { return m_activeBackupTask != nullptr; }
    int backupGeneration() const { return m_backupGeneration; }

    void cancelActiveBackup();
    // Closes the plan's banner of its last run's warnings.
    void dismissBackupWarning(const QUuid &planID);
    // Drops the warnings and errors of plans the workspace no longer has.
    void forgetRemovedPlans(const QSet<QUuid> &planIDs);
    // Clears the last run's error of the plans: what made them fail was repaired.
    void clearErrorsOfPlans(const QSet<QUuid> &planIDs);
    // After a change of language: the warnings that still show a text written in both languages
    // show it in the new one.
    void relocalizeWarnings(AppLanguage language);

signals:
    void activeBackupPlanIDChanged();
    void destinationStatusesChanged();
    void backupPercentDoneChanged();
    void backupFilesDoneChanged();
    void backupTotalFilesChanged();
    void backupCurrentFileChanged();
    void lastBackupSummaryChanged();
    void skippedFileLogCountInCurrentRunChanged();
    void lastBackupWarningByPlanIDChanged();
    void lastBackupErrorByPlanIDChanged();
    void activeBackupTaskChanged();
    void backupGenerationChanged();
    // Any of the fields above changed.
    void changed();

private:
    friend class BackupWorkbenchViewModel;
    using Self = BackupRunsModel;

    void setActiveBackupPlanID(const std::optional<QUuid> &value)
    {
        PartFields::assign(*this, m_activeBackupPlanID, value, &Self::activeBackupPlanIDChanged);
    }
    void setDestinationStatuses(const QList<DestinationProgressStatus> &value)
    {
        PartFields::assign(*this, m_destinationStatuses, value, &Self::destinationStatusesChanged);
    }
    void setBackupPercentDone(double value)
    {
        PartFields::assign(*this, m_backupPercentDone, value, &Self::backupPercentDoneChanged);
    }
    void setBackupFilesDone(qint64 value)
    {
        PartFields::assign(*this, m_backupFilesDone, value, &Self::backupFilesDoneChanged);
    }
    void setBackupTotalFiles(qint64 value)
    {
        PartFields::assign(*this, m_backupTotalFiles, value, &Self::backupTotalFilesChanged);
    }
    void setBackupCurrentFile(const QString &value)
    {
        PartFields::assign(*this, m_backupCurrentFile, value, &Self::backupCurrentFileChanged);
    }
    void setLastBackupSummary(const std::optional<BackupSummaryEvent> &value)
    {
        PartFields::assign(*this, m_lastBackupSummary, value, &Self::lastBackupSummaryChanged);
    }
    void setSkippedFileLogCountInCurrentRun(int value)
    {
        PartFields::assign(*this, m_skippedFileLogCountInCurrentRun, value,
                           &Self::skippedFileLogCountInCurrentRunChanged);
    }
    void setLastBackupWarningByPlanID(const QHash<QUuid, QString> &value)
    {
        PartFields::assign(*this, m_lastBackupWarningByPlanID, value, &Self::lastBackupWarningByPlanIDChanged);
    }
    void setLastBackupErrorByPlanID(const QHash<QUuid, QString> &value)
    {
        PartFields::assign(*this, m_lastBackupErrorByPlanID, value, &Self::lastBackupErrorByPlanIDChanged);
    }
    void setActiveBackupTask(const TaskHandlePtr &value)
    {
        PartFields::assign(*this, m_activeBackupTask, value, &Self::activeBackupTaskChanged);
    }
    void setBackupGeneration(int value)
    {
        PartFields::assign(*this, m_backupGeneration, value, &Self::backupGenerationChanged);
    }

    WorkbenchContext m_context;

    std::optional<QUuid> m_activeBackupPlanID;
    QList<DestinationProgressStatus> m_destinationStatuses;
    double m_backupPercentDone = 0;
    qint64 m_backupFilesDone = 0;
    qint64 m_backupTotalFiles = 0;
    QString m_backupCurrentFile;
    std::optional<BackupSummaryEvent> m_lastBackupSummary;
    int m_skippedFileLogCountInCurrentRun = 0;
    QHash<QUuid, QString> m_lastBackupWarningByPlanID;
    // The Chinese and English forms of each plan's warning written in both languages.
    QHash<QUuid, std::pair<QString, QString>> m_backupWarningForms;
    QHash<QUuid, QString> m_lastBackupErrorByPlanID;
    TaskHandlePtr m_activeBackupTask;
    int m_backupGeneration = 0;
};

} // namespace halvet
