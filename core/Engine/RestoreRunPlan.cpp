#include "RestoreRunPlan.h"

#include "Platform/RealPath.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

namespace halvet {

namespace {

const QString root = QStringLiteral("/");

// Whether `path` lies below `folder` (both absolute and clean), not being it.
bool isBelow(const QString &path, const QString &folder)
{
    if (folder == root)
        return path != root;
    return path.size() > folder.size() && path.startsWith(folder) && path.at(folder.size()) == QLatin1Char('/');
}

bool isAtOrBelow(const QString &path, const QString &folder)
{
    return path == folder || isBelow(path, folder);
}

// `path` as written from `folder`, which holds it: "/" for the folder itself.
QString writtenFrom(const QString &folder, const QString &path)
{
    if (path == folder)
        return root;
    return folder == root ? path : path.mid(folder.size());
}

QString joined(const QString &folder, const QString &path)
{
    if (path == root)
        return folder;
    return folder == root ? path : folder + path;
}

enum class Place { nothing, folder, link, other };

Place placeAt(const QString &path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return Place::nothing;
    if (S_ISLNK(status.st_mode))
        return Place::link;
    return S_ISDIR(status.st_mode) ? Place::folder : Place::other;
}

bool isEmptyFolder(const QString &path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

RestoreRunPlan::RestoreRunPlan(QString target, const QStringList &includes)
    : m_target(std::move(target))
{
    // A path that another one holds is restored with it.
    for (const QString &include : includes) {
        const bool held = std::any_of(includes.cbegin(), includes.cend(),
                                      [&include](const QString &other) { return isBelow(include, other); });
        if (!held && !m_items.contains(include))
            m_items.append(include);
    }
    if (m_items.isEmpty() || m_items.contains(root)) {
        m_items = {root};
        if (!isEmptyFolder(m_target))
            m_listing = QStringList();
        return;
    }

    // The folders above each path are folders of the snapshot: their places are looked at here,
    // as far as the disk holds something.
    QSet<QString> seen;
    QStringList listed;
    for (const QString &item : std::as_const(m_items)) {
        bool reached = true;
        for (qsizetype slash = item.indexOf(QLatin1Char('/'), 1); reached && slash > 0;
             slash = item.indexOf(QLatin1Char('/'), slash + 1)) {
            const QString folder = item.left(slash);
            if (!seen.contains(folder)) {
                seen.insert(folder);
                visitFolder(folder);
            }
            reached = placeAt(placeOf(folder)) == Place::folder;
        }
        // Only a folder or a link there can have a link where the snapshot holds a folder.
        const Place place = reached ? placeAt(placeOf(item)) : Place::nothing;
        if (place == Place::folder || place == Place::link)
            listed.append(item);
    }
    if (!listed.isEmpty())
        m_listing = listed;
}

void RestoreRunPlan::visitFolder(const QString &folder)
{
    const QString place = placeOf(folder);
    if (placeAt(place) != Place::link)
        return;
    for (const LinkedFolder &linked : std::as_const(m_linked)) {
        if (linked.folder == folder)
            return;
    }
    m_linked.append({folder, place, RealPath::of(place)});
}

void RestoreRunPlan::visitFile(const QString &file)
{
    const QString place = placeOf(file);
    if (placeAt(place) != Place::link)
        return;
    for (const LinkedFile &linked : std::as_const(m_linkedFiles)) {
        if (linked.file == file)
            return;
    }
    std::optional<QString> realFile;
    try {
        realFile = RealPath::of(place);
    } catch (const std::filesystem::filesystem_error &) {
        // The file is left alone where the kernel cannot go.
    }
    m_linkedFiles.append({file, place, realFile});
}

const RestoreRunPlan::LinkedFolder *RestoreRunPlan::deepestHolding(const QString &path) const
{
    const LinkedFolder *deepest = nullptr;
    for (const LinkedFolder &linked : m_linked) {
        if (isAtOrBelow(path, linked.folder) && (!deepest || linked.folder.size() > deepest->folder.size()))
            deepest = &linked;
    }
    return deepest;
}

QString RestoreRunPlan::placeOf(const QString &path) const
{
    if (const LinkedFolder *linked = deepestHolding(path))
        return joined(linked->realFolder, writtenFrom(linked->folder, path));
    return joined(m_target, path);
}

QStringList RestoreRunPlan::outermostBelow(const QString &folder) const
{
    QStringList outermost;
    for (const LinkedFolder &linked : m_linked) {
        if (!isBelow(linked.folder, folder))
            continue;
        bool inner = false;
        for (const LinkedFolder &other : m_linked)
            inner = inner || (isBelow(linked.folder, other.folder) && isBelow(other.folder, folder));
        if (!inner)
            outermost.append(linked.folder);
    }
    return outermost;
}

QStringList RestoreRunPlan::linkedFilesBelow(const QString &folder) const
{
    const QStringList linkedFolders = outermostBelow(folder);
    QStringList files;
    for (const LinkedFile &linked : m_linkedFiles) {
        if (!isBelow(linked.file, folder))
            continue;
        const bool held = std::any_of(linkedFolders.cbegin(), linkedFolders.cend(),
                                      [&linked](const QString &other) { return isBelow(linked.file, other); });
        if (!held)
            files.append(linked.file);
    }
    return files;
}

QList<RestoreRunPlan::Run> RestoreRunPlan::runs() const
{
    if (m_linked.isEmpty() && m_linkedFiles.isEmpty())
        return {};
    QList<Run> runs;
    // A whole folder of the snapshot, into its place, without the linked folders below it, each
    // of which follows in a run of its own.
    const auto addWhole = [&](const auto &self, const QString &folder, const QString &place) -> void {
        Run run{folder, place, {}, {}};
        const QStringList below = outermostBelow(folder);
        for (const QString &linked : below)
            run.excludes.append(writtenFrom(folder, linked));
        for (const QString &file : linkedFilesBelow(folder))
            run.excludes.append(writtenFrom(folder, file));
        runs.append(run);
        for (const QString &linked : below)
            self(self, linked, deepestHolding(linked)->realFolder);
    };
    for (const QString &item : m_items) {
        const LinkedFolder *holder = deepestHolding(item);
        const QString folder = holder ? holder->folder : root;
        const QString place = holder ? holder->realFolder : m_target;
        // A linked file given as a path goes where its link leads, without a run.
        const bool isLinkedFile = std::any_of(m_linkedFiles.cbegin(), m_linkedFiles.cend(),
                                              [&item](const LinkedFile &linked) { return linked.file == item; });
        if (isLinkedFile)
            continue;
        if (item == folder || !outermostBelow(item).isEmpty() || !linkedFilesBelow(item).isEmpty()) {
            addWhole(addWhole, item, placeOf(item));
            continue;
        }
        // A path with no linked folder below it joins the other paths restored into the same place.
        const QString written = writtenFrom(folder, item);
        auto same = std::find_if(runs.begin(), runs.end(), [&](const Run &run) {
            return run.subfolder == folder && run.target == place && !run.includes.isEmpty();
        });
        if (same == runs.end())
            runs.append(Run{folder, place, {written}, {}});
        else
            same->includes.append(written);
    }
    return runs;
}

} // namespace halvet
