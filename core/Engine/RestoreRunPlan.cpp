/*
 * Works out how to split one restore into several restic runs so that links on the disk stay in
 * place. The constructor reduces the paths to the outermost ones and walks their places on the
 * disk, and links found there become questions about the snapshot. The caller passes in the
 * answers and calls answered(), round after round, until no question is left, because a link that
 * proves to be a snapshot folder opens a further folder to walk. The linked folders recorded so
 * far steer placeOf() and pathsAt(), so later lookups build on earlier ones. runs() finally turns
 * the collected state into runs.
 */
#include "RestoreRunPlan.h"

#include "Platform/RealPath.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <algorithm>
#include <filesystem>

#include <dirent.h>
#include <sys/stat.h>

namespace halvet {

namespace {

const QString root = QStringLiteral("/");

// Whether `path` lies below `folder` (both absolute and clean), not being it.
bool isBelow(const QString &path, const QString &folder)
{
    // The test below would fail for the root, which is itself the slash: in "/a" the character
    // after it is "a".
    if (folder == root)
        return path != root;
    // The slash check keeps "/home/ab" from counting as below "/home/a"; the size check comes
    // first so that at() stays in range.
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
    // From "/home/a", the path "/home/a/b/c" is written "/b/c". Cutting the root's one character
    // would lose the leading slash, so there the path stays whole.
    return folder == root ? path : path.mid(folder.size());
}

// The reverse of writtenFrom(): "/x" joined with "/" is "/x" again, without a trailing slash.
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
    // lstat looks at the link itself and not at what it leads to. Any failure, a missing
    // permission too, counts as nothing there.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return Place::nothing;
    if (S_ISLNK(status.st_mode))
        return Place::link;
    return S_ISDIR(status.st_mode) ? Place::folder : Place::other;
}

bool isEmptyFolder(const QString &path)
{
    // System makes links that lead nowhere count as entries too. A folder that does not exist is
    // reported as empty.
    return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The length of the valid UTF-8 sequence at `at`, 0 when the byte there starts none (as restic
// reads names: an invalid byte is one character of its own).
int utf8SequenceAt(const QByteArray &bytes, qsizetype at)
{
    // Past the end this gives 0, which is no continuation byte, so a sequence cut short at the end
    // of the name is refused without reading out of range.
    const auto byte = [&bytes](qsizetype index) { return index < bytes.size() ? quint8(bytes.at(index)) : 0; };
    const auto continues = [&byte](qsizetype index, quint8 low = 0x80, quint8 high = 0xBF) {
        return byte(index) >= low && byte(index) <= high;
    };
    const quint8 lead = byte(at);
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF)
        return continues(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // After 0xE0 the narrower range refuses overlong forms, after 0xED it refuses surrogates:
        // ED A0 80 gives 0, ED 9F BF gives 3.
        const quint8 low = lead == 0xE0 ? 0xA0 : 0x80;
        const quint8 high = lead == 0xED ? 0x9F : 0xBF;
        return continues(at + 1, low, high) && continues(at + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        // The same for four bytes: 0xF0 must not start an overlong form, and 0xF4 must not go past
        // U+10FFFF.
        const quint8 low = lead == 0xF0 ? 0x90 : 0x80;
        const quint8 high = lead == 0xF4 ? 0x8F : 0xBF;
        return continues(at + 1, low, high) && continues(at + 2) && continues(at + 3) ? 4 : 0;
    }
    return 0;
}

// A name as restic's listing writes it: U+FFFD for each byte that is not UTF-8.
QString listedName(const QByteArray &bytes)
{
    QString name;
    for (qsizetype at = 0; at < bytes.size();) {
        const int length = utf8SequenceAt(bytes, at);
        name += length == 0 ? QString(QChar::ReplacementCharacter) : QString::fromUtf8(bytes.mid(at, length));
        // An invalid byte has length 0 but still moves on by one, or the loop would not end. The
        // bytes 61 FF 62 become "a", U+FFFD, "b".
        at += std::max(length, 1);
    }
    return name;
}

// A pattern restic matches to exactly these bytes' path, and "?" for each byte not valid UTF-8.
QString patternOf(const QByteArray &bytes)
{
    QString pattern;
    for (qsizetype at = 0; at < bytes.size();) {
        const int length = utf8SequenceAt(bytes, at);
        if (length == 0) {
            pattern += QLatin1Char('?');
            ++at;
            continue;
        }
        const QString character = QString::fromUtf8(bytes.mid(at, length));
        // Characters with a meaning in a pattern are escaped so that they match themselves: the
        // bytes of "a*" followed by FF become "a\*?", where only the last "?" is a wildcard.
        if (character == QLatin1String("\\") || character == QLatin1String("*") || character == QLatin1String("?")
            || character == QLatin1String("[") || character == QLatin1String("]"))
            pattern += QLatin1Char('\\');
        pattern += character;
        at += length;
    }
    return pattern;
}

} // namespace

RestoreRunPlan::RestoreRunPlan(QString target, const QStringList &includes, const QStringList &roots)
    : m_target(std::move(target))
{
    // A path that another one holds is restored with it.
    const auto outermost = [](const QStringList &paths) {
        QStringList kept;
        for (const QString &path : paths) {
            // A path is not below itself, so duplicates pass this test and are dropped by
            // contains() instead: "/a/b", "/a", "/a" leaves one "/a".
            const bool held = std::any_of(paths.cbegin(), paths.cend(),
                                          [&path](const QString &other) { return isBelow(path, other); });
            if (!held && !kept.contains(path))
                kept.append(path);
        }
        return kept;
    };
    m_items = outermost(includes);
    QStringList looked = m_items;
    if (m_items.isEmpty() || m_items.contains(root)) {
        m_items = {root};
        // An empty target has no link to pass through, so nothing is asked and the restore needs
        // no splitting.
        if (isEmptyFolder(m_target))
            return;
        // The item stays "/", but only the places of the snapshot's own paths are searched, not
        // all of the target.
        looked = outermost(roots.isEmpty() ? QStringList{root} : roots);
    }

    // The folders above each path are folders of the snapshot: their places are looked at here,
    // as far as the disk holds something; then the path's place and what is below it.
    QSet<QString> seen;
    for (const QString &path : std::as_const(looked)) {
        bool reached = true;
        // For "/a/b/c" this looks at "/a" and then "/a/b"; the search starts at 1 to skip the
        // leading slash.
        for (qsizetype slash = path.indexOf(QLatin1Char('/'), 1); reached && slash > 0;
             slash = path.indexOf(QLatin1Char('/'), slash + 1)) {
            const QString folder = path.left(slash);
            if (!seen.contains(folder)) {
                seen.insert(folder);
                visitFolder(folder);
            }
            // This must follow visitFolder(): once a link is recorded, placeOf() goes through it,
            // so a link to a folder counts as a folder here. Where the disk holds no folder,
            // nothing deeper can exist and the path is given up.
            reached = placeAt(placeOf(folder)) == Place::folder;
        }
        if (reached)
            look(path);
    }
}

void RestoreRunPlan::look(const QString &path)
{
    const QString place = placeOf(path);
    switch (placeAt(place)) {
    case Place::link:
        // Unlike the folders above it, the path itself may be a file in the snapshot, so its type
        // has to be asked first.
        found(QFile::encodeName(path));
        break;
    case Place::folder:
        walk(QFile::encodeName(path), QFile::encodeName(place));
        break;
    case Place::nothing:
    case Place::other:
        break;
    }
}

void RestoreRunPlan::walk(const QByteArray &path, const QByteArray &place)
{
    // A real folder reached again by another route is not walked a second time.
    if (m_walked.contains(QFile::decodeName(place)))
        return;
    m_walked.insert(QFile::decodeName(place));
    DIR *folder = ::opendir(place.constData());
    if (!folder)
        return; // what cannot be read holds no link the restore could pass through
    // Subfolders are collected and walked after closedir(), so that a deep tree does not hold one
    // open directory handle per level.
    QList<QByteArray> folders;
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray childPlace = place + '/' + name;
        unsigned char type = entry->d_type;
        // Some file systems do not report the type with the entry. DT_REG then stands for whatever
        // is neither link nor folder; if lstat fails as well, the entry is skipped.
        if (type == DT_UNKNOWN) {
            struct stat status {};
            if (::lstat(childPlace.constData(), &status) == 0)
                type = S_ISLNK(status.st_mode) ? DT_LNK : S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
        }
        const QByteArray childPath = (path == "/" ? QByteArray() : path) + '/' + name;
        if (type == DT_DIR)
            folders.append(childPath);
        else if (type == DT_LNK)
            found(childPath);
    }
    ::closedir(folder);
    // Appends to the place what the child adds to the path: with path "/a" and place "/real", the
    // child "/a/b" is walked at "/real/b". The two differ once a link has been followed.
    for (const QByteArray &child : std::as_const(folders))
        walk(child, place + child.mid(path == "/" ? 0 : path.size()));
}

void RestoreRunPlan::found(const QByteArray &path)
{
    // The set keeps out duplicates while the list keeps the order of asking.
    const auto ask = [this](const QString &question) {
        if (!m_asked.contains(question)) {
            m_asked.insert(question);
            m_questions.append(question);
        }
    };
    const QString written = QFile::decodeName(path);
    // Decoding loses invalid bytes, so a path that does not encode back to the same bytes cannot
    // be named by a QString.
    if (QFile::encodeName(written) != path) {
        // restic cannot be given such a path, and lists it with U+FFFD for each byte that is not
        // UTF-8: the runs leave it out by a pattern of its bytes, and the listing of its folder
        // (when that has a path restic can be given) tells whether the snapshot holds it.
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray folder = slash > 0 ? path.left(slash) : QByteArray("/");
        const QString folderWritten = QFile::decodeName(folder);
        const bool askable = QFile::encodeName(folderWritten) == folder;
        m_unchecked.append({written, path, askable ? joined(folderWritten, QLatin1Char('/') + listedName(path.mid(slash + 1))) : QString()});
        if (askable)
            ask(folderWritten);
        return;
    }
    m_found.append(written);
    ask(written);
    // Whether the snapshot holds something where the link leads, when the restore writes there.
    try {
        // With target "/", a link "/u/.rc" leading to "/u/dots/rc" also asks about "/u/dots/rc"
        // when that is restored. isWrittenAlso() relies on this answer to see that both would
        // write the same file.
        for (const QString &other : pathsAt(RealPath::of(placeOf(written)))) {
            if (other != root && !isAtOrBelow(other, written) && isRestored(other))
                ask(other);
        }
    } catch (const std::filesystem::filesystem_error &) {
        // A link the kernel cannot follow leads to no place of the snapshot.
    }
}

void RestoreRunPlan::answer(const QString &path, const QString &type)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A listing of a folder names its children too, so "/a/b" is kept when "/a/b" or "/a" was
    // asked. Other entries are ignored.
    if (m_asked.contains(path) || m_asked.contains(slash > 0 ? path.left(slash) : root))
        m_answers.insert(path, type);
}

void RestoreRunPlan::answered()
{
    // The finished round is taken out before anything is walked, because the walks below fill
    // these same members with the next round. The answers are kept, as later rounds still consult
    // them.
    QStringList found = std::exchange(m_found, {});
    m_questions.clear();
    m_asked.clear();
    // The links the runs leave out by their bytes, named where the snapshot holds something (or
    // where it could not be asked).
    for (Unchecked &unchecked : m_unchecked) {
        if (unchecked.named)
            continue;
        // The entry stays in the list because runs() needs its pattern, so this flag keeps a later
        // round from naming it again.
        unchecked.named = true;
        if (unchecked.listedPath.isEmpty() || m_answers.contains(unchecked.listedPath))
            leaveLinkAlone(unchecked.path, placeOf(unchecked.path),
                           QStringLiteral("has a name that is not valid UTF-8, which the restore cannot check"));
    }
    // Sorting puts a folder before what lies below it, and makes the choice between two links to
    // one place independent of the order in which the disk lists them.
    std::sort(found.begin(), found.end());
    for (const QString &path : std::as_const(found)) {
        // A link where the snapshot holds nothing has no answer and matches neither case, so it
        // needs no run and no report.
        const QString type = m_answers.value(path);
        if (type == QLatin1String("dir")) {
            // visitFolder() adds nothing when the place is no longer a link or the folder is
            // already recorded; only a grown list means that the last entry belongs to this path.
            const qsizetype before = m_linked.size();
            visitFolder(path);
            if (m_linked.size() == before)
                continue;
            const LinkedFolder linked = m_linked.constLast();
            if (isWrittenAlso(path, linked.realFolder, true)) {
                // The folder stays in m_linked even so: that entry is what makes the surrounding
                // run exclude it, while m_leftAloneFolders keeps it from getting a run of its own.
                leaveAlone(path);
                leaveLinkAlone(path, linked.link,
                               QStringLiteral("leads to \"%1\", which the same restore also writes").arg(linked.realFolder));
            } else if (placeAt(linked.realFolder) == Place::folder) {
                // The snapshot path goes on from the link while the disk path goes on from the
                // real folder; links found there are asked about in the next round.
                walk(QFile::encodeName(path), QFile::encodeName(linked.realFolder));
            }
        } else if (type == QLatin1String("file")) {
            const qsizetype before = m_linkedFiles.size();
            visitFile(path);
            if (m_linkedFiles.size() == before)
                continue;
            // A copy, since the entry may be removed below while its link and real file are still
            // needed for the message.
            const LinkedFile linked = m_linkedFiles.constLast();
            if (linked.realFile && isWrittenAlso(path, *linked.realFile, false)) {
                // Moving the file to the other list keeps it excluded from the runs but takes it
                // out of linkedFiles(), so it is not offered for writing through the link.
                m_linkedFiles.removeLast();
                m_leftOutFiles.append(path);
                leaveLinkAlone(path, linked.link,
                               QStringLiteral("leads to \"%1\", which the same restore also writes").arg(*linked.realFile));
            }
        }
    }
}

// Returning false also claims `real` for this link, so ask once per link: a second call for the
// same one would return true.
bool RestoreRunPlan::isWrittenAlso(const QString &path, const QString &real, bool folder)
{
    if (m_realTargets.contains(real))
        return true;
    // What is restored through the link itself goes there once.
    if (folder) {
        // A folder above a place the restore writes to would take what belongs there.
        for (const QString &item : std::as_const(m_items)) {
            // With target "/", a link leading to "/home" is refused when "/home/u" is an item,
            // because its place lies inside the folder the link would fill.
            if (!isAtOrBelow(item, path) && isAtOrBelow(placeOf(item), real))
                return true;
        }
    }
    for (const QString &other : pathsAt(real)) {
        // isRestored() only says that an item covers the path; the answer is what shows that the
        // snapshot really holds something there. Paths at or below the link are skipped, as they
        // are its own content.
        if (!isAtOrBelow(other, path) && isRestored(other) && m_answers.contains(other))
            return true;
    }
    m_realTargets.insert(real, real);
    return false;
}

void RestoreRunPlan::leaveLinkAlone(const QString &path, const QString &link, const QString &why)
{
    ResticStreamErrorEvent error;
    error.item = path;
    error.during = QStringLiteral("restore");
    error.error = ResticStreamErrorEvent::ErrorDetail{QStringLiteral("left alone: the link \"%1\" %2").arg(link, why)};
    m_leftAlone.append(error);
}

void RestoreRunPlan::leaveAlone(const QString &folder)
{
    if (!m_leftAloneFolders.contains(folder))
        m_leftAloneFolders.append(folder);
    // Linked files recorded earlier below this folder are dropped, or they would still be reported
    // as files to write.
    m_linkedFiles.removeIf([&folder](const LinkedFile &linked) { return isBelow(linked.file, folder); });
}

// The reverse of placeOf(), with possibly several results: with target "/t" and the folder "/a"
// linked to "/t/b", the place "/t/b/c" is reached by "/b/c" and "/a/c".
QStringList RestoreRunPlan::pathsAt(const QString &place) const
{
    QStringList paths;
    if (isAtOrBelow(place, m_target))
        paths.append(joined(root, writtenFrom(m_target, place)));
    for (const LinkedFolder &linked : m_linked) {
        if (isAtOrBelow(place, linked.realFolder))
            paths.append(joined(linked.folder, writtenFrom(linked.realFolder, place)));
    }
    return paths;
}

bool RestoreRunPlan::isRestored(const QString &path) const
{
    return std::any_of(m_items.cbegin(), m_items.cend(), [&path](const QString &item) { return isAtOrBelow(path, item); });
}

QStringList RestoreRunPlan::pathsOf(const Run &run)
{
    if (run.includes.isEmpty())
        return {run.subfolder};
    QStringList paths;
    // Includes are written from the subfolder, so "/b" in a run of "/a" is "/a/b" in the snapshot.
    for (const QString &include : run.includes)
        paths.append(joined(run.subfolder, include));
    return paths;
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
    // Unlike in visitFile(), an error from RealPath::of() is not caught here and reaches the
    // caller.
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
        // Linked folders can be nested, and the innermost decides: with "/a" and "/a/b" both
        // linked, "/a/b/c" belongs to "/a/b".
        if (isAtOrBelow(path, linked.folder) && (!deepest || linked.folder.size() > deepest->folder.size()))
            deepest = &linked;
    }
    return deepest;
}

QString RestoreRunPlan::placeOf(const QString &path) const
{
    // With "/docs" linked to "/data/d", "/docs/x" goes to "/data/d/x"; without the link and with
    // target "/t" it goes to "/t/docs/x".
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
        // With "/a/b" and "/a/b/c" linked, only "/a/b" counts below "/a": the deeper one is
        // excluded by the run of "/a/b".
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
    const auto heldBelow = [&linkedFolders](const QString &path) {
        return std::any_of(linkedFolders.cbegin(), linkedFolders.cend(),
                           [&path](const QString &other) { return isBelow(path, other); });
    };
    QStringList files;
    for (const LinkedFile &linked : m_linkedFiles) {
        if (isBelow(linked.file, folder) && !heldBelow(linked.file))
            files.append(linked.file);
    }
    for (const QString &file : m_leftOutFiles) {
        if (isBelow(file, folder) && !heldBelow(file))
            files.append(file);
    }
    return files;
}

QStringList RestoreRunPlan::uncheckedBelow(const QString &folder) const
{
    const QStringList linkedFolders = outermostBelow(folder);
    const QByteArray folderBytes = QFile::encodeName(folder);
    QStringList patterns;
    for (const Unchecked &unchecked : m_unchecked) {
        const bool held = std::any_of(linkedFolders.cbegin(), linkedFolders.cend(),
                                      [&unchecked](const QString &other) { return isBelow(unchecked.path, other); });
        // The folder is cut off by its length in bytes, not in characters: "/ß" has two characters
        // but three bytes.
        if (isBelow(unchecked.path, folder) && !held)
            patterns.append(patternOf(folder == root ? unchecked.snapshotPath : unchecked.snapshotPath.mid(folderBytes.size())));
    }
    return patterns;
}

bool RestoreRunPlan::isLeftOut(const QString &path) const
{
    return std::any_of(m_leftAloneFolders.cbegin(), m_leftAloneFolders.cend(),
                       [&path](const QString &folder) { return isAtOrBelow(path, folder); });
}

QList<RestoreRunPlan::Run> RestoreRunPlan::runs() const
{
    if (m_linked.isEmpty() && m_linkedFiles.isEmpty() && m_leftOutFiles.isEmpty() && m_unchecked.isEmpty())
        return {};
    QList<Run> runs;
    // A whole folder of the snapshot, into its place, without the linked folders below it, each
    // of which follows in a run of its own unless it is left alone.
    const auto addWhole = [&](const auto &self, const QString &folder, const QString &place) -> void {
        Run run{folder, place, {}, {}};
        const QStringList below = outermostBelow(folder);
        for (const QString &linked : below)
            run.excludes.append(writtenFrom(folder, linked));
        for (const QString &file : linkedFilesBelow(folder))
            run.excludes.append(writtenFrom(folder, file));
        run.excludePatterns = uncheckedBelow(folder);
        // Appended before the recursion, so that a folder's run comes ahead of the runs of the
        // linked folders inside it.
        runs.append(run);
        for (const QString &linked : below) {
            if (!m_leftAloneFolders.contains(linked))
                self(self, linked, deepestHolding(linked)->realFolder);
        }
    };
    for (const QString &item : m_items) {
        if (isLeftOut(item))
            continue;
        // An item inside a linked folder is restored from that folder into its real place, so that
        // the run does not meet the link.
        const LinkedFolder *holder = deepestHolding(item);
        const QString folder = holder ? holder->folder : root;
        const QString place = holder ? holder->realFolder : m_target;
        // A linked file given as a path goes where its link leads, without a run.
        const bool isLinkedFile = std::any_of(m_linkedFiles.cbegin(), m_linkedFiles.cend(),
                                              [&item](const LinkedFile &linked) { return linked.file == item; })
            || m_leftOutFiles.contains(item);
        if (isLinkedFile)
            continue;
        // A run cannot have both includes and excludes, so an item with something to leave out
        // becomes the subfolder of its own run instead of an include.
        if (item == folder || !outermostBelow(item).isEmpty() || !linkedFilesBelow(item).isEmpty()
            || !uncheckedBelow(item).isEmpty()) {
            addWhole(addWhole, item, placeOf(item));
            continue;
        }
        // A path with no linked folder below it joins the other paths restored into the same place.
        const QString written = writtenFrom(folder, item);
        auto same = std::find_if(runs.begin(), runs.end(), [&](const Run &run) {
            // A run without includes restores its whole folder; adding an include to it would
            // narrow it to that one path, so only runs that already have some are joined.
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
