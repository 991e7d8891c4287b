#pragma once

#include "ResticStreamErrorEvent.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace halvet {

// The restic runs of one restore that leave every symbolic link on the disk in place.
//
// restic makes each folder of the snapshot below its target with lstat and mkdir, and removes
// first whatever stands there that is no folder, a link to a folder too, whatever the overwrite
// mode: a restore to the original place ("/") replaced "~/Documents", a link to the real folder,
// with a new empty folder. A folder of the snapshot whose place on the disk is a link is therefore
// restored in a run of its own into the folder the link leads to (restic restores the contents of
// "<snapshot>:<folder>" straight into its target), and the run that would pass through the link
// leaves that folder out. restic likewise replaces a link with a plain file where the snapshot holds
// a file (a dotfile that a dotfiles repository links in): such a file is left out of the runs too,
// and its contents go where the link leads (linkedFiles()), as a restore of the one file does.
//
// The plan looks for the links on the disk itself, in the places of what is restored (`roots`): it
// walks the folders there (and those a link leads to, once the snapshot holds a folder at the
// link), and asks the snapshot only what it holds at each link found (questions(), one listing of
// those paths, answered with answer()).
//
// Each snapshot path lands once. A link that leads to a place the same restore also writes (a
// dotfile linked to a file of the snapshot's dotfiles folder, a folder linked to another folder of
// the snapshot, or to one above it) is left alone: left out of the runs and named (leftAlone()). A
// link whose path is not valid UTF-8 cannot be given to restic, whose listing writes it with other
// characters: the runs leave it out by a pattern of its own bytes, and it is named when the listing
// of its folder shows that the snapshot holds something there (or when that folder cannot be
// listed either).
class RestoreRunPlan
{
public:
    // A folder of the snapshot that reaches the disk through a link.
    struct LinkedFolder
    {
        QString folder;     // in the snapshot
        QString link;       // the link on the disk, where the folder would be restored
        QString realFolder; // where the link leads: what receives the folder's contents
        bool operator==(const LinkedFolder &) const = default;
    };

    // A file of the snapshot whose place on the disk is a link.
    struct LinkedFile
    {
        QString file; // in the snapshot
        QString link; // the link on the disk, where the file would be restored
        // Where the link leads, as the kernel reaches it: what receives the file's contents;
        // nullopt when the kernel cannot go along it (a loop of links).
        std::optional<QString> realFile;
        bool operator==(const LinkedFile &) const = default;
    };

    // One restic restore: the contents of `subfolder` of the snapshot ("/": the whole tree) into
    // `target`, only the `includes` when there are any, without the `excludes`; both are paths
    // below `subfolder`, written from it ("/" + the rest). restic takes never both.
    struct Run
    {
        QString subfolder;
        QString target;
        QStringList includes;
        QStringList excludes;
        // Patterns restic matches as they are (a link whose name is not valid UTF-8, by "?" for
        // each byte that is not).
        QStringList excludePatterns = {};
        bool operator==(const Run &) const = default;
    };

    // `target`: the real folder that receives the restore (no link in its path); `includes`: the
    // snapshot paths to restore, absolute and clean (none: the whole snapshot); `roots`: the
    // snapshot's own paths, where a whole restore looks for links (absolute and clean). Reads the
    // disk along each included path and below it; throws std::filesystem::filesystem_error when a
    // link met above an included path leads nowhere the kernel can reach.
    RestoreRunPlan(QString target, const QStringList &includes, const QStringList &roots = {});

    // The snapshot paths the plan must know the type of (at each link found, and where such a
    // link leads): empty once the plan is complete.
    QStringList questions() const { return m_questions; }
    // What the snapshot holds at a path listed for questions() or in a folder listed for them:
    // "dir", "file", or another type.
    void answer(const QString &path, const QString &type);
    // Every question is answered (the paths the snapshot lacks hold nothing): the plan goes on
    // and may ask again.
    void answered();

    // A folder of the snapshot at `folder` whose place on the disk is a link.
    void visitFolder(const QString &folder);
    // A file of the snapshot whose place on the disk is a link.
    void visitFile(const QString &file);
    // Leaves the linked folder out of the runs, with what it holds (its own run and the linked
    // files below it).
    void leaveAlone(const QString &folder);

    const QList<LinkedFolder> &linkedFolders() const { return m_linked; }
    const QList<LinkedFile> &linkedFiles() const { return m_linkedFiles; }
    // The links left alone, each named ("item") with why ("left alone: …").
    const QList<ResticStreamErrorEvent> &leftAlone() const { return m_leftAlone; }

    // The snapshot paths a run restores: its includes or its folder, written in the snapshot.
    static QStringList pathsOf(const Run &run);

    // The runs, in the order of the paths, each linked folder's after the run that leaves it out;
    // no run holds a linked file. Without a linked folder or file there are none: the restore runs
    // as asked.
    QList<Run> runs() const;

private:
    struct Unchecked
    {
        QString path;            // in the snapshot, decoded
        QByteArray snapshotPath; // its bytes
        QString listedPath;      // as restic's listing writes it; empty when its folder cannot be listed
        bool named = false;
    };

    // Looks at the place of `path` (a snapshot path below which everything is restored) and below.
    void look(const QString &path);
    // Walks the disk folder `place`, the place of the snapshot folder `path` (bytes).
    void walk(const QByteArray &path, const QByteArray &place);
    void found(const QByteArray &path);
    // The place the link at `path` leads to is written by the same restore as well.
    bool isWrittenAlso(const QString &path, const QString &real, bool folder);
    void leaveLinkAlone(const QString &path, const QString &link, const QString &why);

    // Where a snapshot path is restored to, through the linked folders found so far.
    QString placeOf(const QString &path) const;
    // The snapshot paths restored to `place`.
    QStringList pathsAt(const QString &place) const;
    bool isRestored(const QString &path) const;
    const LinkedFolder *deepestHolding(const QString &path) const;
    QStringList outermostBelow(const QString &folder) const;
    // The files below `folder` that the runs leave out (linked, left alone) that no linked folder
    // below it holds.
    QStringList linkedFilesBelow(const QString &folder) const;
    QStringList uncheckedBelow(const QString &folder) const;
    // Whether a folder left alone holds the path (or is it).
    bool isLeftOut(const QString &path) const;

    QString m_target;
    QStringList m_items; // the includes that no other include holds, or "/"
    QList<LinkedFolder> m_linked;
    QStringList m_leftAloneFolders;
    QList<LinkedFile> m_linkedFiles;
    QStringList m_leftOutFiles;
    QList<Unchecked> m_unchecked;
    QList<ResticStreamErrorEvent> m_leftAlone;
    QStringList m_questions;
    QSet<QString> m_asked; // m_questions, to look up
    QHash<QString, QString> m_answers;
    QStringList m_found;                   // links found, asked about in this round
    QSet<QString> m_walked;                // real folders walked
    QHash<QString, QString> m_realTargets; // real places that receive something through a link
};

} // namespace halvet
