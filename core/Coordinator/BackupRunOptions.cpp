#include "Coordinator/BackupRunOptions.h"

#include "Engine/DefaultFileFilter.h"
#include "Engine/NestedRepositoryFolders.h"
#include "Engine/PlanSnapshotTag.h"
#include "Platform/CommandLineLimit.h"

namespace halvet {

namespace {
// restic's progress lines per second while a run shows its progress.
constexpr int kProgressLinesPerSecond = 8;

// The bytes of an option and its value on the command line, as many times as `values` holds one.
qsizetype optionBytes(const QString &option, const QStringList &values)
{
    qsizetype bytes = 0;
    for (const QString &value : values) {
        if (!value.isEmpty())
            bytes += CommandLineLimit::commandLineBytes({option, value});
    }
    return bytes;
}

} // namespace

QStringList BackupRunOptions::sourcesOf(const BackupPlan &plan, const BackupSourcePaths::Probe &resolve,
                                        const SourceWalkNames::RealPath &realPath)
{
    return BackupSourcePaths::resolveAll(plan.sourcePaths, resolve, realPath);
}

BackupOptions BackupRunOptions::of(const BackupPlan &plan, const QStringList &sources, const QStringList &repositoryFolders,
                                   const SourceWalkNames::RealPath &realPath)
{
    BackupOptions options = plan.toBackupOptions(kProgressLinesPerSecond, sources, realPath);
    options.tags.append(PlanSnapshotTag::of(plan.id));
    options.excludes += NestedRepositoryFolders::exclusionPatterns(sources, repositoryFolders, realPath);
    return options;
}

QList<RefusedRule> BackupRunOptions::refusedRules(const BackupPlan &plan, const QStringList &sources,
                                                const QStringList &repositoryFolders,
                                                const SourceWalkNames::RealPath &realPath)
{
    const DefaultFileFilter filter(plan.useDeveloperExcludes, plan.customExcludes);
    const QStringList rules = filter.customRules();
    QList<RefusedRule> refused;
    const auto refuse = [&refused](const QString &rule, RefusedRule::Reason reason, qsizetype limit) {
        for (const RefusedRule &known : std::as_const(refused)) {
            if (known.rule == rule)
                return;
        }
        refused.append({rule, reason, limit});
    };
    for (const QString &rule : filter.refusedPatterns()) {
        if (DefaultFileFilter::isTooLong(rule))
            refuse(rule, RefusedRule::Reason::tooLong, CommandLineLimit::maxArgumentBytes());
        else
            refuse(rule, RefusedRule::Reason::malformed, 0);
    }

    // The patterns the run passes, the preset's first, each with the rule it comes from.
    const QStringList given = filter.excludePatterns();
    const qsizetype presetCount = given.size() - rules.size();
    const QList<SourceWalkNames::Pattern> patterns = SourceWalkNames::patterns(given, sources, realPath);
    const auto ruleOf = [&](const SourceWalkNames::Pattern &pattern) -> std::optional<QString> {
        if (pattern.origin < presetCount)
            return std::nullopt;
        return rules.at(pattern.origin - presetCount);
    };
    for (const SourceWalkNames::Pattern &pattern : patterns) {
        if (const std::optional<QString> rule = ruleOf(pattern); rule && !CommandLineLimit::fits(pattern.text))
            refuse(*rule, RefusedRule::Reason::tooLong, CommandLineLimit::maxArgumentBytes());
    }

    // The rest of the run's command line comes first; the rules' patterns fill what is left, in
    // their order.
    const BackupOptions options = of(plan, sources, repositoryFolders, realPath);
    const QStringList others = options.excludes.mid(patterns.size());
    qsizetype used = CommandLineLimit::environmentBytes() + otherCommandLineBytes
        + CommandLineLimit::commandLineBytes(sources) + optionBytes(QStringLiteral("--tag"), options.tags)
        + optionBytes(QStringLiteral("--exclude"), others);
    for (const SourceWalkNames::Pattern &pattern : patterns) {
        if (!ruleOf(pattern))
            used += optionBytes(QStringLiteral("--exclude"), {pattern.text});
    }
    const qsizetype rulesShare = CommandLineLimit::maxCommandLineBytes() - used;
    for (const SourceWalkNames::Pattern &pattern : patterns) {
        const std::optional<QString> rule = ruleOf(pattern);
        if (!rule)
            continue;
        used += optionBytes(QStringLiteral("--exclude"), {pattern.text});
        if (used > CommandLineLimit::maxCommandLineBytes()) {
            refuse(*rule, RefusedRule::Reason::tooMuchTogether, qMax<qsizetype>(rulesShare, 0));
            break;
        }
    }
    // In the rules' stored order.
    QList<RefusedRule> ordered;
    for (const QString &rule : rules) {
        for (const RefusedRule &known : std::as_const(refused)) {
            if (known.rule == rule && !ordered.contains(known))
                ordered.append(known);
        }
    }
    return ordered;
}



} // namespace halvet
