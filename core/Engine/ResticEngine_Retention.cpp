#include "ResticEngine.h"

#include "ResticEngine_Frame.h"
#include "ResticEngineError.h"
#include "ResticJSONStreamParser.h"
#include "Security/SecretRedactor.h"
#include "StrictUtf8.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

// Retention: restic's forget summary read, a filter's snapshots and groups selected, the preview,
// and forget and prune of the whole repository or of one filter's snapshots.

namespace halvet {

namespace {

QString keepAllSummary()
{
    return QStringLiteral("Keep all snapshots (no-op)");
}

// Whether the calling thread should stop: a cancellation, not a failure of the command.
bool isCancellation(const std::exception &error, const std::stop_token &stopToken)
{
    if (stopToken.stop_requested())
        return true;
    const auto *engineError = dynamic_cast<const ResticEngineError *>(&error);
    return engineError && engineError->kind() == ResticEngineError::Kind::cancelled;
}

} // namespace

ResticEngine::ForgetGroupPayload ResticEngine::ForgetGroupPayload::fromJson(const QJsonObject &object,
                                                                            const QString &path)
{
    ForgetGroupPayload group;
    ResticJSONObjectReader reader(object, path);
    reader.field("keep", group.keep);
    reader.field("remove", group.remove);
    return group;
}

std::optional<ResticEngine::ForgetSummary> ResticEngine::readForgetSummary(const QString &output)
{
    for (const QString &piece : ResticJSONStreamParser::splitLines(output)) {
        const QString line = piece.trimmed();
        if (!line.startsWith(QLatin1Char('[')))
            continue;
        ForgetSummary summary;
        summary.line = line.toUtf8();
        try {
            summary.groups = ResticJSONStreamParser::decode<QList<ForgetGroupPayload>>(summary.line, QStringLiteral("forget"));
            return summary;
        } catch (const ResticEngineError &) {
            // Not the summary: look further.
        }
    }
    return std::nullopt;
}

std::optional<ResticEngine::ForgetCounts> ResticEngine::parseForgetJSONSummary(const QString &output)
{
    const std::optional<ForgetSummary> summary = readForgetSummary(output);
    if (!summary)
        return std::nullopt;
    ForgetCounts counts;
    for (const ForgetGroupPayload &group : summary->groups) {
        counts.kept += group.keep ? group.keep->size() : 0;
        counts.removed += group.remove ? group.remove->size() : 0;
    }
    return counts;
}

std::optional<ResticEngine::FilteredGroups> ResticEngine::selectFilteredGroups(const QString &output,
                                                                               const ForgetFilter &filter)
{
    const std::optional<ForgetSummary> summary = readForgetSummary(output);
    if (!summary)
        return output.trimmed().isEmpty() ? std::optional<FilteredGroups>(FilteredGroups{}) : std::nullopt;
    const QJsonArray raw = QJsonDocument::fromJson(summary->line).array();
    FilteredGroups selected;
    for (qsizetype index = 0; index < summary->groups.size(); ++index) {
        const QJsonObject object = raw.at(index).toObject();
        if (object.value(QLatin1String("host")).toString() != filter.host)
            continue;
        const ForgetGroupPayload &group = summary->groups.at(index);
        selected.kept += group.keep ? group.keep->size() : 0;
        for (qsizetype entry = 0; group.remove && entry < group.remove->size(); ++entry)
            selected.removeIDs << group.remove->at(entry).id;
        selected.groups.append(object);
    }
    return selected;
}

ForgetPruneResult ResticEngine::forgetAndPruneFiltered(const EngineConnection &connection, RetentionPreset preset,
                                                       const ForgetFilter &filter, std::stop_token stopToken,
                                                       const LockWaitNotice &onLockWait) const
{
    // The plan tag's snapshots are found by the tag, whatever paths restic recorded in them (a
    // source that did not exist is left out), and are thinned as one group. Snapshots no plan
    // marked are never selected, so they neither go nor take the plan's daily, weekly or monthly
    // places; nor do another plan's.
    if (filter.planTag.isEmpty())
        return ForgetPruneResult{preset, 0, 0, QDateTime::currentDateTimeUtc(),
                                 preset == RetentionPreset::keepAll ? keepAllSummary() : QStringLiteral("[]")};
    const QStringList selection{QStringLiteral("--host"), filter.host, QStringLiteral("--tag"), filter.planTag};
    if (preset == RetentionPreset::keepAll) {
        const QList<ResticSnapshot> snapshots = runSnapshotsCommand(connection, std::nullopt, std::nullopt, stopToken, selection);
        const qint64 count = std::count_if(snapshots.begin(), snapshots.end(),
                                           [&](const ResticSnapshot &snapshot) { return filter.holds(snapshot); });
        return ForgetPruneResult{preset, count, 0, QDateTime::currentDateTimeUtc(), keepAllSummary()};
    }

    const QString executable = resolveExecutable();
    // A dry run only reads the snapshots; without the no-lock switch restic would lock the
    // repository exclusively for it.
    QStringList dryRun{QStringLiteral("forget")};
    dryRun << resticForgetPolicyArguments(preset) << selection;
    dryRun << QStringLiteral("--group-by") << QStringLiteral("host") << QStringLiteral("--dry-run") << QStringLiteral("--json");
    const auto planned = runRepositoryCommand(connection, executable, dryRun, true, std::nullopt, stopToken);
    const std::optional<QString> plannedText = decodeStrictUtf8(planned.stdout);
    const std::optional<FilteredGroups> chosen = plannedText ? selectFilteredGroups(*plannedText, filter) : std::nullopt;
    // Without the summary nothing is known about what the preset keeps: removing nothing and
    // reporting success would hide that.
    if (!chosen)
        throw ResticEngineError::decodingFailed(QStringLiteral("forget"),
                                                QStringLiteral("no forget summary | payload: ") +
                                                    ResticJSONStreamParser::payloadExcerpt(planned.stdout, connection.secrets.sensitiveValues()));
    const FilteredGroups &selected = *chosen;

    // The summary line holds the filter's groups only; prune's report follows it when something went.
    QString output = QString::fromUtf8(QJsonDocument(selected.groups).toJson(QJsonDocument::Compact));
    if (!selected.removeIDs.isEmpty()) {
        // The ids the dry run named and nothing else: a snapshot made since then stays. They go a
        // batch at a time, as one command line cannot hold them all in a long history, and
        // one prune follows them all.
        for (qsizetype first = 0; first < selected.removeIDs.size(); first += forgetBatchSize) {
            QStringList forget{QStringLiteral("forget"), QStringLiteral("--retry-lock"), QStringLiteral("2m"),
                               QStringLiteral("--json"), QStringLiteral("--")};
            forget << selected.removeIDs.mid(first, forgetBatchSize);
            runWaitingForLock(connection, executable, forget, onLockWait, stopToken);
        }
        const auto pruned = runWaitingForLock(
            connection, executable, {QStringLiteral("prune"), QStringLiteral("--retry-lock"), QStringLiteral("2m")},
            onLockWait, stopToken);
        output += QLatin1Char('\n') + decodeStrictUtf8(pruned.stdout).value_or(QString());
    }
    const QString summary = SecretRedactor::redactPatterns(output, connection.secrets.sensitiveValues()).trimmed();
    return ForgetPruneResult{preset, selected.kept, selected.removeIDs.size(), QDateTime::currentDateTimeUtc(), summary};
}

ForgetPruneResult ResticEngine::forgetAndPrune(const EngineConnection &connection, RetentionPreset preset,
                                               const std::optional<ForgetFilter> &filter, std::stop_token stopToken,
                                               const LockWaitNotice &onLockWait)
{
    if (filter)
        return forgetAndPruneFiltered(connection, preset, *filter, stopToken, onLockWait);

    const auto countSnapshots = [&]() -> std::optional<qint64> {
        try {
            return runSnapshotsCommand(connection, std::nullopt, std::nullopt, stopToken).size();
        } catch (const std::exception &error) {
            if (isCancellation(error, stopToken))
                throw;
            return std::nullopt;
        }
    };

    if (preset == RetentionPreset::keepAll) {
        const qint64 count = runSnapshotsCommand(connection, std::nullopt, std::nullopt, stopToken).size();
        return ForgetPruneResult{preset, count, 0, QDateTime::currentDateTimeUtc(), keepAllSummary()};
    }
    const qint64 countBefore = countSnapshots().value_or(0);

    const QString executable = resolveExecutable();
    QStringList subcommand{QStringLiteral("forget")};
    subcommand << resticForgetPolicyArguments(preset);
    subcommand << QStringLiteral("--group-by") << QStringLiteral("host,paths") << QStringLiteral("--prune")
               << QStringLiteral("--retry-lock") << QStringLiteral("2m") << QStringLiteral("--json");
    const QString output =
        decodeStrictUtf8(runWaitingForLock(connection, executable, subcommand, onLockWait, stopToken).stdout)
            .value_or(QString());
    // The JSON summary comes first; prune's plain-text report follows it when something went.
    const QString summary = SecretRedactor::redactPatterns(output, connection.secrets.sensitiveValues()).trimmed();

    qint64 kept = countBefore;
    qint64 removed = 0;
    if (const std::optional<ForgetCounts> counts = parseForgetJSONSummary(output)) {
        kept = counts->kept;
        removed = counts->removed;
    } else if (const std::optional<qint64> countAfter = countSnapshots()) {
        kept = *countAfter;
        removed = std::max<qint64>(0, countBefore - *countAfter);
    }
    return ForgetPruneResult{preset, kept, removed, QDateTime::currentDateTimeUtc(), summary};
}

RetentionPreview ResticEngine::previewForget(const EngineConnection &connection, RetentionPreset preset,
                                             std::stop_token stopToken)
{
    if (preset == RetentionPreset::keepAll)
        return RetentionPreview{runSnapshotsCommand(connection, std::nullopt, std::nullopt, stopToken), {}};
    // The same selection and grouping as the prune of the whole repository; a dry run only reads
    // the snapshots, and without the no-lock switch restic would lock the repository for it.
    QStringList dryRun{QStringLiteral("forget")};
    dryRun << resticForgetPolicyArguments(preset) << QStringLiteral("--group-by") << QStringLiteral("host,paths")
           << QStringLiteral("--dry-run") << QStringLiteral("--json");
    const auto planned = runRepositoryCommand(connection, resolveExecutable(), dryRun, true, std::nullopt, stopToken);
    const std::optional<QString> text = decodeStrictUtf8(planned.stdout);
    const std::optional<ForgetSummary> summary = text ? readForgetSummary(*text) : std::nullopt;
    if (!summary) {
        // restic prints nothing for a repository without snapshots.
        if (text && text->trimmed().isEmpty())
            return {};
        throw ResticEngineError::decodingFailed(
            QStringLiteral("forget"), QStringLiteral("no forget summary | payload: ")
                                          + ResticJSONStreamParser::payloadExcerpt(planned.stdout,
                                                                                   connection.secrets.sensitiveValues()));
    }
    RetentionPreview preview;
    for (const ForgetGroupPayload &group : summary->groups) {
        preview.kept += group.keep.value_or(QList<ResticSnapshot>());
        preview.removed += group.remove.value_or(QList<ResticSnapshot>());
    }
    return preview;
}

} // namespace halvet
