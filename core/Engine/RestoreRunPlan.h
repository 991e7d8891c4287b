#pragma once

#include <QList>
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
// The plan looks at the places above each included path itself; the folders and files inside what
// is restored it learns from a listing of the snapshot (`listing`), handed to `visitFolder` and
// `visitFile` in restic's order, each folder before what it holds.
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
        bool operator==(const Run &) const = default;
    };

    // `target`: the real folder that receives the restore (no link in its path); `includes`: the
    // snapshot paths to restore, absolute and clean (none: the whole snapshot). Reads the disk
    // along each included path; throws std::filesystem::filesystem_error when a link met there
    // leads nowhere the kernel can reach.
    RestoreRunPlan(QString target, const QStringList &includes);

    // What of the snapshot must be listed, recursively, for the folders whose places hold
    // something: nullopt when nothing restored has a place on the disk yet, an empty list for the
    // whole snapshot.
    const std::optional<QStringList> &listing() const { return m_listing; }

    // A folder of the snapshot, reached in a listing after the folders above it.
    void visitFolder(const QString &folder);
    // A file of the snapshot, reached in a listing after the folders above it.
    void visitFile(const QString &file);

    const QList<LinkedFolder> &linkedFolders() const { return m_linked; }
    const QList<LinkedFile> &linkedFiles() const { return m_linkedFiles; }

    // The runs, in the order of the paths, each linked folder's after the run that leaves it out;
    // no run holds a linked file. Without a linked folder or file there are none: the restore runs
    // as asked.
    QList<Run> runs() const;

private:
    // Where a snapshot path is restored to, through the linked folders found so far.
    QString placeOf(const QString &path) const;
    const LinkedFolder *deepestHolding(const QString &path) const;
    QStringList outermostBelow(const QString &folder) const;
    // The linked files below `folder` that no linked folder below it holds.
    QStringList linkedFilesBelow(const QString &folder) const;

    QString m_target;
    QStringList m_items; // the includes that no other include holds, or "/"
    std::optional<QStringList> m_listing;
    QList<LinkedFolder> m_linked;
    QList<LinkedFile> m_linkedFiles;
};

} // namespace halvet
