#pragma once

#include <QString>
#include <QtGlobal>
#include <mutex>

namespace halvet {

// The repository password of one restic run, in a private folder of the user's runtime folder:
// "halvet-pw-<UUID>/pw.key" (folder 0700, file 0600). Cleaning up overwrites the file with zeros,
// flushes and deletes it and removes the folder; it runs once, on the first cleanup() or when the
// object is destroyed. Hold it in a std::shared_ptr to share it.
class EphemeralPasswordFile
{
public:
    // Creates the folder and the file; throws EphemeralFileError.
    explicit EphemeralPasswordFile(const QString &password);
    ~EphemeralPasswordFile();

    EphemeralPasswordFile(const EphemeralPasswordFile &) = delete;
    EphemeralPasswordFile &operator=(const EphemeralPasswordFile &) = delete;

    QString directoryURL() const { return m_directoryURL; }
    QString fileURL() const { return m_fileURL; }
    // How many zero bytes clean-up writes: the password's UTF-8 length, at least 64.
    qint64 byteLength() const { return m_byteLength; }

    // Safe from any thread, any number of times; only the first call does the work. Never fails.
    void cleanup();

    // The folder that holds the password folders: the private runtime folder ($XDG_RUNTIME_DIR),
    // never the shared /tmp.
    static QString temporaryFolder();

    // Overwrites a regular file with zeros (its size, or fallbackLength when the size is unknown;
    // at least 64 bytes), flushes it and deletes it. Follows no symbolic link. Never fails.
    static void zeroWipeAndUnlink(const QString &fileURL, qint64 fallbackLength);
    // Removes a folder with everything in it that the user owns, overwriting every regular file
    // with zeros first. Follows no symbolic link; a folder that is a link is left alone. Never fails.
    static void zeroWipeAndRemoveFolder(const QString &folderURL);

    // Removes leftover "halvet-pw-" folders (and "halvet-ql-" preview folders, which earlier
    // versions made there) from the temporary folder, wiping every file in them first. Unless
    // includeRecent, folders modified less than maxAgeSeconds ago stay. Touches only folders and files the user owns and follows no symbolic link.
    static void sweepStaleDirectories(bool includeRecent, double maxAgeSeconds);

private:
    QString m_directoryURL;
    QString m_fileURL;
    qint64 m_byteLength = 64;
    std::mutex m_lock;
    bool m_cleanedUp = false;
};

} // namespace halvet
