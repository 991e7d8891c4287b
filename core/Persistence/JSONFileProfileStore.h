#pragma once

#include "Persistence/ProfileStoring.h"

#include <QString>
#include <QUuid>
#include <optional>

namespace halvet {

// Keeps the workspace document in one JSON file. Holds nothing but the path (and whether stale
// temporary files were swept yet): every load reads the file again. A save replaces the file in one rename, so after a crash the file holds the
// previous or the new document, never a mixture; the folder is kept 0700 and the file 0600.
// Not for concurrent use from several threads.
class JSONFileProfileStore : public ProfileStoring
{
public:
    // Without a path the default location is used. Touches no file.
    explicit JSONFileProfileStore(std::optional<QString> fileURL = std::nullopt);
    ~JSONFileProfileStore() override = default;

    // $XDG_CONFIG_HOME/Halvet/profiles.json, with ~/.config when that variable is unset or not
    // an absolute path.
    static QString defaultFileURL();

    const QString &fileURL() const { return m_fileURL; }

    // A missing file is the empty document (schema version 2). Throws WorkspaceFileError when
    // the file cannot be read and WorkspaceFormatError when it holds no valid document; the
    // file is left as it is. The first load removes the temporary files that killed saves left
    // (AtomicFile::removeStaleTemporaryFiles).
    PersistedWorkspaceState load() override;
    // Writes the document with schema version 2 through a new private temporary file and a
    // rename (stale temporary files of earlier saves go first), falling back to a second temporary file when that fails. Throws
    // WorkspaceFileError when the folder cannot be created or both writes fail,
    // WorkspaceFormatError when the document cannot be encoded.
    void save(const PersistedWorkspaceState &state) override;

protected:
    // The system calls behind a save, replaceable to test the failure paths.
    // The random part of the first temporary file's name.
    virtual QUuid makeTemporaryID() const;
    // One write(2); the number of bytes written, or -1 with errno set.
    virtual qint64 writeSome(int fd, const char *data, qint64 size);
    // fsync(2) of a file or folder.
    virtual bool syncToStorage(int fd);

private:
    QString m_fileURL;
    bool m_sweptStaleTemporaryFiles = false;
};

} // namespace halvet
