#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUuid>
#include <QtGlobal>
#include <functional>
#include <sys/types.h>

namespace halvet {

// Replaces a file in one rename, so that a reader (or the file after a crash) sees the old or the
// new content, never a part: the content goes into a new private temporary file beside the target,
// which is flushed to storage and closed, both checked, then renamed onto the target; the folder
// is flushed last so the rename itself lasts. Any failure before the rename removes the temporary
// file and leaves the target as it was.
//
// A replacement holds an exclusive flock(2) on its temporary file from its creation until the
// rename is done; the system drops it when the writing process ends, however it ends. A temporary
// file of the target that nobody holds is what a killed or crashed replacement left behind: each
// new replacement of the target removes those first, and removeStaleTemporaryFiles() does it on
// demand (at start-up). A file some running replacement holds is never touched.
//
// Every function that can fail returns 0 or the errno of the failing step. One instance is one
// replacement; not for concurrent use.
class AtomicFile
{
public:
    // The calls that move data to storage; tests replace them to make them fail. An empty
    // function is the system call itself (write(2), fsync(2) == 0).
    struct StorageCalls
    {
        std::function<qint64(int fd, const char *data, qint64 size)> writeSome;
        std::function<bool(int fd)> syncToStorage;
    };

    explicit AtomicFile(StorageCalls calls = {});
    // Removes the temporary file unless commit() succeeded.
    ~AtomicFile();
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // The temporary file's path for a target: ".<name>.halvet-tmp-<id in upper case>" in the
    // target's folder, the name shortened at its end when the whole would not fit in NAME_MAX bytes.
    static QByteArray temporaryPathFor(const QString &targetPath, const QUuid &id);

    // Removes the temporary files of the target (both name forms) that no running replacement
    // holds. Entries of other names, of other users and anything but plain files stay.
    static void removeStaleTemporaryFiles(const QString &targetPath);

    // Creates the temporary file temporaryPathFor(targetPath, id) with `mode`, never through a link
    // and never over an entry that is already there. Stale temporary files of the target go first.
    int create(const QString &targetPath, const QUuid &id = QUuid::createUuid(), mode_t mode = 0600);
    // Creates the temporary file under a name of its own choosing (mkostemp(3) beside the target,
    // mode 0600): the way out when the usual name is taken. Stale temporary files go first.
    int createUnique(const QString &targetPath);

    // The open temporary file, -1 before create() and after commit() or discard().
    int fd() const { return m_fd; }
    const QByteArray &temporaryPath() const { return m_temporaryPath; }

    // Writes every byte at the file's position; short and interrupted writes continue.
    int write(QByteArrayView data);
    // Flushes the file to storage, closes it and renames it onto the target, then flushes the
    // folder (whose failure is not reported: the new content is in place by then). On a failure
    // the temporary file is removed.
    int commit();
    // Closes and removes the temporary file, if there is one.
    void discard();

private:
    // Takes the temporary file just created at `path` as this replacement's: locks it and checks
    // that the name still leads to it (a sweep may have removed it before the lock was taken).
    // False when it must be created again; the descriptor is closed then.
    static bool claim(int fd, const QByteArray &path);
    bool syncToStorage(int fd) const;

    StorageCalls m_calls;
    QByteArray m_targetPath;
    QByteArray m_temporaryPath;
    int m_fd = -1;
};

} // namespace halvet
