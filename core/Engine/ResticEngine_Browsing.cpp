#include "ResticEngine.h"

#include "ResticEngine_Frame.h"
#include "ResticEngineError.h"
#include "ResticJSONStreamParser.h"
#include "ResticNodeLineReader.h"
#include "Engine/ResticExcludeMatcher.h"
#include "Platform/RealPath.h"
#include "Security/SecretRedactor.h"
#include "SnapshotNodeOrder.h"
#include "StrictUtf8.h"

// Browsing a snapshot: its folders listed, its nodes found by name or by path, and one file dumped.

namespace halvet {

namespace {

// The reason restic gives on its error output for skipping the snapshot of a search
// ("Ignoring "<id>": <reason>"), which it does with exit status 0.
std::optional<QString> ignoredSnapshotReason(const QString &stderrText)
{
    static const QLatin1String ignoring("Ignoring \"");
    for (const QString &piece : ResticJSONStreamParser::splitLines(stderrText)) {
        const QString line = piece.trimmed();
        if (!line.startsWith(ignoring))
            continue;
        const qsizetype colon = line.indexOf(QLatin1String("\": "), ignoring.size());
        return colon < 0 ? line : line.sliced(colon + 3);
    }
    return std::nullopt;
}

QString nodeKindName(const QString &type)
{
    if (type == QLatin1String("dir"))
        return QStringLiteral("folder");
    if (type == QLatin1String("symlink"))
        return QStringLiteral("symbolic link");
    return type;
}

// The listing's path argument and the path of the listed folder itself (whose own entry is dropped
// from a flat listing).
struct ListingPaths
{
    std::optional<QString> argument;
    std::optional<QString> ownPath;
};

ListingPaths listingPaths(const std::optional<QString> &directoryPath, bool recursive)
{
    if (!directoryPath || directoryPath->trimmed().isEmpty()) {
        if (recursive)
            return {};
        return {QStringLiteral("/"), QStringLiteral("/")};
    }
    if (*directoryPath == QLatin1String("/"))
        return {QStringLiteral("/"), QStringLiteral("/")};
    QString argument = *directoryPath;
    if (!argument.startsWith(QLatin1Char('/')))
        argument.prepend(QLatin1Char('/'));
    QString ownPath = argument;
    while (ownPath.endsWith(QLatin1Char('/')))
        ownPath.chop(1);
    return {argument, ownPath};
}

} // namespace

QList<ResticNode> ResticEngine::listSnapshotDirectory(const EngineConnection &connection, const QString &snapshotID,
                                                      const std::optional<QString> &directoryPath, bool recursive,
                                                      std::stop_token stopToken)
{
    const QString executable = resolveExecutable();
    engine::requireSnapshotID(snapshotID);
    const ListingPaths paths = listingPaths(directoryPath, recursive);
    QStringList subcommand{QStringLiteral("ls"), QStringLiteral("--json")};
    if (recursive)
        subcommand << QStringLiteral("--recursive");
    subcommand << QStringLiteral("--") << snapshotID;
    if (paths.argument)
        subcommand << *paths.argument;
    RepositoryRun run = prepareRun(connection, executable, subcommand, true);

    QList<ResticNode> nodes;
    ResticNodeLineReader reader;
    // The names are collated as the nodes come, while restic is still listing.
    SnapshotNodeOrder order;
    streamRepositoryCommand(
        run, engine::onlySuccess,
        [&](const QString &line) {
            std::optional<ResticNode> node = reader.read(line);
            if (node && !(!recursive && paths.ownPath && node->path == *paths.ownPath)) {
                order.add(*node);
                nodes.append(std::move(*node));
            }
        },
        {}, stopToken);
    run.secrets.cleanup();
    // No squeeze: it would copy the whole list once more at the moment of the largest use.
    order.sortAdded(nodes);
    return nodes;
}

QList<ResticNode> ResticEngine::findSnapshotNodes(const EngineConnection &connection, const QString &snapshotID,
                                                  const QString &pattern, std::stop_token stopToken)
{
    const QString trimmed = pattern.trimmed();
    if (trimmed.isEmpty())
        return {};
    const QString executable = resolveExecutable();
    engine::requireSnapshotID(snapshotID);
    const bool isGlob = trimmed.contains(QLatin1Char('*')) || trimmed.contains(QLatin1Char('?'));
    const QString sent = isGlob ? trimmed : QLatin1Char('*') + escapeResticGlob(trimmed) + QLatin1Char('*');
    const auto output = runRepositoryCommand(connection, executable,
                                             {QStringLiteral("find"), QStringLiteral("--json"), QStringLiteral("-i"),
                                              QStringLiteral("-s"), snapshotID, QStringLiteral("--"), sent},
                                             true, std::nullopt, stopToken);
    // A snapshot restic cannot find is skipped with a warning and no match: that is no answer.
    if (const std::optional<QString> reason = ignoredSnapshotReason(decodeUtf8OrEmpty(output.stderr)))
        throw ResticEngineError::commandFailed(
            1, SecretRedactor::redactPatterns(*reason, connection.secrets.sensitiveValues()));
    return ResticJSONStreamParser::parseFindMatches(output.stdout);
}

QHash<QString, ResticNode> ResticEngine::findNodeInSnapshots(const EngineConnection &connection,
                                                           const QStringList &snapshotIDs, const QString &nodePath,
                                                           std::stop_token stopToken)
{
    // Only an absolute, clean path names a node; the root is no entry of any snapshot (and as a
    // pattern it would match the whole tree).
    const QString &wanted = nodePath;
    if (snapshotIDs.isEmpty() || wanted == QLatin1String("/") || engine::cleanSnapshotPath(wanted) != wanted)
        return {};
    const QString executable = resolveExecutable();
    QStringList subcommand{QStringLiteral("find"), QStringLiteral("--json")};
    for (const QString &snapshotID : snapshotIDs) {
        engine::requireSnapshotID(snapshotID);
        subcommand << QStringLiteral("--snapshot") << snapshotID;
    }
    // An absolute pattern makes restic descend only along the path in each snapshot; it matches
    // what lies below the path too, so only the node of the path itself is taken.
    subcommand << QStringLiteral("--") << escapeResticGlob(wanted);
    const auto output = runRepositoryCommand(connection, executable, subcommand, true, std::nullopt, stopToken);
    QHash<QString, ResticNode> found;
    for (const ResticFindSnapshotResult &result : ResticJSONStreamParser::parseFindResults(output.stdout)) {
        for (const ResticNode &match : result.matches) {
            if (match.path != wanted)
                continue;
            ResticNode node = match;
            // find leaves the size of an empty file out, where a listing gives 0.
            if (node.isFile() && !node.size)
                node.size = 0;
            found.insert(result.snapshot, node);
            break;
        }
    }
    return found;
}

void ResticEngine::dumpFile(const EngineConnection &connection, const QString &snapshotID, const QString &nodePath,
                            const QString &destinationFileURL, std::stop_token stopToken)
{
    const QString executable = resolveExecutable();
    engine::requireSnapshotID(snapshotID);
    // restic dumps a folder as a tar stream (an empty one is 1024 zero bytes), which would pass for
    // the file: only a file is extracted.
    requireFileNode(connection, executable, snapshotID, nodePath, stopToken);
    // The file takes the place of what stands at the destination: a link there is followed, and
    // the file it leads to is replaced, not the link.
    const QString destination = RealPath::of(destinationFileURL);
    RepositoryRun run = prepareRun(connection, executable,
                                   {QStringLiteral("dump"), QStringLiteral("--"), snapshotID, nodePath}, true);
    try {
        m_runner.runToFile(run.executable, run.arguments, run.environment, destination, run.repositoryPath,
                           run.secretsToRedact, stopToken);
    } catch (const ResticEngineError &error) {
        throw explainedFailure(run, error, stopToken);
    }
}

void ResticEngine::requireFileNode(const EngineConnection &connection, const QString &executable,
                                   const QString &snapshotID, const QString &nodePath, std::stop_token stopToken) const
{
    const QString wanted = engine::cleanSnapshotPath(nodePath);
    const auto notAFile = [&wanted](const QString &kind) {
        return ResticEngineError::commandFailed(
            1, QStringLiteral("Cannot extract \"%1\": it is a %2, not a file.").arg(wanted, kind));
    };
    if (wanted == QLatin1String("/"))
        throw notAFile(nodeKindName(QStringLiteral("dir")));

    RepositoryRun run = prepareRun(connection, executable,
                                   {QStringLiteral("ls"), QStringLiteral("--json"), QStringLiteral("--"), snapshotID, wanted},
                                   true);
    bool isFile = false;
    ResticNodeLineReader reader;
    // A folder's listing goes on with its entries: the answer is known at its own line.
    streamRepositoryCommand(
        run, engine::onlySuccess,
        [&](const QString &line) {
            const std::optional<ResticNode> node = reader.read(line);
            if (!node || node->path != wanted)
                return;
            if (node->type != QLatin1String("file"))
                throw notAFile(nodeKindName(node->type));
            isFile = true;
        },
        {}, stopToken);
    if (!isFile)
        throw ResticEngineError::commandFailed(
            1, QStringLiteral("Cannot extract \"%1\": the snapshot holds no such file.").arg(wanted));
}

QString ResticEngine::escapeResticGlob(const QString &text)
{
    return ResticExcludeMatcher::literal(text);
}

void ResticEngine::sortInNodeOrder(QList<ResticNode> &nodes)
{
    SnapshotNodeOrder::sort(nodes);
}

} // namespace halvet
