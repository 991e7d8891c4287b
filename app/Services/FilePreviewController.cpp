/*
 * Manages the temporary files behind a preview window. A caller gets an empty private file from
 * prepareTargetURL, fills it by its path and passes it to presentPreview; replacing it, closing
 * the window or calling cleanup removes it again. Files live in a session folder made on first
 * need. Removal renames the entry on the calling thread and leaves the slower wiping to the
 * background runner, which also sweeps session folders left by earlier runs.
 */
#include "FilePreviewController.h"

#include "FilePreviewError.h"

#include "Platform/AppIdentity.h"
#include "Platform/PrivateFolders.h"
#include "Platform/UniqueFd.h"
#include "Platform/XdgBaseDirectories.h"
#include "Security/EphemeralPasswordFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvet {
namespace {

const QString kSessionFolderPrefix = QStringLiteral("halvet-ql-");
const QString kFallbackName = QStringLiteral("preview.dat");
constexpr qint64 kMinimumWipeLength = 64;
// An extension longer than this is cut like the rest of a long name.
constexpr qsizetype kLongestKeptExtensionBytes = 16;
// The names of the files the window reads whole: pictures and PDFs.
const QSet<QString> kPictureAndPdfExtensions{
    QStringLiteral("pdf"),  QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
    QStringLiteral("jpe"),  QStringLiteral("gif"),  QStringLiteral("bmp"),  QStringLiteral("webp"),
    QStringLiteral("tif"),  QStringLiteral("tiff"), QStringLiteral("heic"), QStringLiteral("heif"),
    QStringLiteral("avif"), QStringLiteral("ico"),  QStringLiteral("svg"),  QStringLiteral("svgz"),
    QStringLiteral("pbm"),  QStringLiteral("pgm"),  QStringLiteral("ppm"),  QStringLiteral("pnm"),
    QStringLiteral("xbm"),  QStringLiteral("xpm"),  QStringLiteral("tga"),  QStringLiteral("jp2"),
};
// Tries for a prefix that no entry of the session folder uses yet.
constexpr int kNameAttempts = 8;

QString newUuidText()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Repeats an open that a signal interrupted, and sets O_CLOEXEC so that programs started later do
// not inherit the descriptor. On failure errno is still that of the last open.
int openRetrying(const QByteArray &path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The text after the last "/", trailing slashes ignored ("/" alone stays "/").
QString lastPathComponent(const QString &path)
{
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    if (trimmed == QLatin1String("/"))
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// Drops whole characters from the end until the UTF-8 form has at most `maximumBytes`.
QString cutToBytes(QString text, qsizetype maximumBytes)
{
    // A character outside the basic plane takes two UTF-16 units, so both are dropped together and
    // no half of a pair remains.
    while (!text.isEmpty() && text.toUtf8().size() > maximumBytes)
        text.chop(text.size() > 1 && text.back().isLowSurrogate() ? 2 : 1);
    return text;
}

// A name that fits into `maximumBytes`, keeping a short extension.
QString shortenedName(const QString &name, qsizetype maximumBytes)
{
    if (name.toUtf8().size() <= maximumBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not start an extension, so ".profile" counts as a name without
    // one.
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    const qsizetype extensionBytes = extension.toUtf8().size();
    if (extension.isEmpty() || extensionBytes > kLongestKeptExtensionBytes)
        return cutToBytes(name, maximumBytes);
    // With a limit of 20 bytes, "holiday-photographs.jpeg" (24 bytes) keeps ".jpeg" and has 15
    // bytes left for the rest, giving "holiday-photogr.jpeg".
    return cutToBytes(name.left(dot), maximumBytes - extensionBytes) + extension;
}

// Lengths below the minimum are raised to it: 10 gives 64, 5000 stays 5000.
qint64 wipeLength(qint64 size)
{
    return size > kMinimumWipeLength ? size : kMinimumWipeLength;
}

// Gives the entry a new name of its own in the same folder, so that its old name is free at
// once; the new name, or nothing when the entry could not be moved.
std::optional<QString> moveAside(const QString &path, const QString &newName)
{
    const QString moved = QFileInfo(path).dir().filePath(newName);
    // RENAME_NOREPLACE makes the move fail when the new name is taken, instead of overwriting that
    // entry.
    if (::renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD, QFile::encodeName(moved).constData(),
                    RENAME_NOREPLACE)
        != 0)
        return std::nullopt;
    return moved;
}

} // namespace

// The names of the sessions this controller made: the sweep of leftovers passes over them.
struct FilePreviewController::OwnSessions
{
    // Guards names, which the controller adds to while the sweep may be reading it on a worker
    // thread.
    std::mutex lock;
    QSet<QString> names;

    void add(const QString &name)
    {
        const std::lock_guard guard(lock);
        names.insert(name);
    }
    bool contains(const QString &name)
    {
        const std::lock_guard guard(lock);
        return names.contains(name);
    }
};

FilePreviewController::FilePreviewController(QObject *parent)
    : FilePreviewController(defaultPreviewsFolder(), parent)
{
}

FilePreviewController::FilePreviewController(const QString &previewsFolder, QObject *parent,
                                                       BackgroundRunner runInBackground)
    : QObject(parent)
    , m_previewsFolder(previewsFolder)
    , m_runInBackground(std::move(runInBackground))
    , m_ownSessions(std::make_shared<OwnSessions>())
{
    // An empty runner means the global thread pool; a caller can pass its own to decide when and
    // where the work runs.
    if (!m_runInBackground) {
        m_runInBackground = [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
    }
    // Comes last, since the sweep uses the runner and the list of own sessions.
    sweepLeftoverSessions();
}

QString FilePreviewController::defaultPreviewsFolder()
{
    return XdgBaseDirectories::cacheHome() + QLatin1Char('/') + AppIdentity::bundleIdentifier()
        + QStringLiteral("/previews");
}

qint64 FilePreviewController::maximumPreviewBytes(const QString &fileName)
{
    // The extension is taken from the sanitized name, ignoring case: "Scan.PDF" gets the limit for
    // pictures and PDFs, while ".png" has no extension and gets the other one.
    const QString name = sanitizedFileName(fileName);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot > 0 ? name.mid(dot + 1).toLower() : QString();
    return kPictureAndPdfExtensions.contains(extension) ? kMaximumPictureOrPdfBytes : kMaximumOtherFileBytes;
}

void FilePreviewController::sweepLeftoverSessions()
{
    // Captures the folder and the shared name list rather than the controller, so the work can
    // finish after the controller is destroyed.
    m_runInBackground([folder = m_previewsFolder, own = m_ownSessions] {
        const QStringList sessions = QDir(folder).entryList({kSessionFolderPrefix + QLatin1Char('*')},
                                                            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &session : sessions) {
            if (!own->contains(session))
                EphemeralPasswordFile::zeroWipeAndRemoveFolder(QDir(folder).filePath(session));
        }
    });
}

QString FilePreviewController::sanitizedFileName(const QString &fileName)
{
    // Only the last path component counts, and separators left in it become underscores:
    // "docs/a:b.txt" gives "a_b.txt", and "/" gives "_".
    QString name = lastPathComponent(fileName);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    name.replace(QLatin1Char(':'), QLatin1Char('_'));
    name = name.trimmed();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return kFallbackName;
    return shortenedName(name, kMaximumNameBytes);
}

QString FilePreviewController::ensureSessionDirectory()
{
    // The remembered folder is reused only while it is still a real directory owned by this user.
    // lstat does not follow links, so a symbolic link in its place fails the test and a new
    // session is made.
    if (m_sessionDirectory) {
        const QByteArray path = QFile::encodeName(*m_sessionDirectory);
        struct stat status {};
        if (::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid()) {
            ::chmod(path.constData(), 0700);
            return *m_sessionDirectory;
        }
    }

    if (const auto failure = PrivateFolders::make(m_previewsFolder))
        throw FilePreviewError(FilePreviewError::Kind::sessionFolderCreationFailed, failure->error,
                                    failure->path);
    {
        // The previews folder is ours alone, whatever made it.
        const QByteArray previews = QFile::encodeName(m_previewsFolder);
        struct stat status {};
        // EACCES is reported for each of these cases, because errno says nothing when lstat
        // succeeded but the type or owner is wrong.
        if (::lstat(previews.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid())
            throw FilePreviewError(FilePreviewError::Kind::sessionFolderCreationFailed, EACCES,
                                        m_previewsFolder);
        if ((status.st_mode & 07777) != 0700)
            ::chmod(previews.constData(), 0700);
    }
    const QString name = kSessionFolderPrefix + newUuidText();
    // Registered before the folder exists, so a sweep still running cannot find it on disk without
    // also finding its name in the list.
    m_ownSessions->add(name);
    const QString folder = QDir(m_previewsFolder).filePath(name);
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0)
        throw FilePreviewError(FilePreviewError::Kind::sessionFolderCreationFailed, errno, folder);
    ::chmod(path.constData(), 0700);
    // Remembered only after mkdir succeeded, so a failed attempt leaves the next call to start
    // afresh.
    m_sessionDirectory = folder;
    return folder;
}

QString FilePreviewController::prepareTargetURL(const QString &fileName)
{
    const QDir folder(ensureSessionDirectory());
    const QString name = sanitizedFileName(fileName);
    QString target;
    // Starting at EEXIST lets the loop begin. Only a name clash leads to another try; any other
    // error ends the loop and is thrown.
    int error = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && error == EEXIST; ++attempt) {
        target = folder.filePath(newUuidText().left(8) + QLatin1Char('-') + name);
        // O_EXCL creates the file or fails, so an existing entry is never reused. The descriptor
        // closes on return and leaves an empty file that only its owner can read and write.
        UniqueFd file(openRetrying(QFile::encodeName(target), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
        if (file.isOpen())
            return target;
        error = errno;
    }
    throw FilePreviewError(FilePreviewError::Kind::previewFileCreationFailed, error, target);
}

void FilePreviewController::presentPreview(const QString &fileURL)
{
    {
        // O_NONBLOCK keeps the open from waiting if the path is a FIFO, and O_NOFOLLOW refuses a
        // symbolic link. The mode is then set through the descriptor, on the very file that was
        // opened.
        UniqueFd file(openRetrying(QFile::encodeName(fileURL), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
        if (file.isOpen())
            ::fchmod(file.get(), 0600);
    }
    const std::optional<QString> previous = m_previewURL;
    // The new file is set before the window is asked to show it, and the previous one is discarded
    // only afterwards. Presenting the same path again discards nothing.
    setPreviewURL(fileURL);
    emit presentRequested();
    if (previous && *previous != fileURL)
        discardFile(*previous);
}

void FilePreviewController::windowWillClose()
{
    // The close is still under way: the file goes once it has finished. A file presented in the
    // meantime is not the one that closed, and stays.
    const std::optional<QString> closed = m_previewURL;
    QTimer::singleShot(0, this, [this, closed] {
        // If cleanup() has run in the meantime the item is empty and no longer matches, so the
        // file is not discarded a second time.
        if (!closed || m_previewURL != closed)
            return;
        setPreviewURL(std::nullopt);
        discardFile(*closed);
    });
}

void FilePreviewController::cleanup()
{
    // Cleared before the dismissal, so a windowWillClose that follows from it finds no file to
    // discard.
    setPreviewURL(std::nullopt);
    emit dismissRequested();
    if (!m_sessionDirectory)
        return;
    // Forgetting the session first means that the next prepareTargetURL makes a new folder, even
    // while this one is still being wiped.
    const QString session = *std::exchange(m_sessionDirectory, std::nullopt);
    // Under a new session name of its own, which the sweep at the next start also finds.
    const QString discarded = moveAside(session, kSessionFolderPrefix + newUuidText()).value_or(session);
    m_runInBackground([discarded] { EphemeralPasswordFile::zeroWipeAndRemoveFolder(discarded); });
}

void FilePreviewController::discardFile(const QString &fileURL)
{
    // The renamed file stays in its folder, so wiping the whole session covers it too. If the
    // rename fails, the file is wiped under its old name.
    const QString discarded = moveAside(fileURL, QStringLiteral(".discarded-") + newUuidText()).value_or(fileURL);
    m_runInBackground([discarded] { zeroWipeAndRemoveFile(discarded); });
}

void FilePreviewController::zeroWipeAndRemoveFile(const QString &fileURL)
{
    const QFileInfo file(fileURL);
    // A file that no longer exists counts as size 0, which wipeLength raises to the minimum.
    EphemeralPasswordFile::zeroWipeAndUnlink(fileURL, wipeLength(file.exists() ? file.size() : 0));
}

// The index is ignored, as there is at most one item.
std::optional<QString> FilePreviewController::previewItem(int) const
{
    return m_previewURL;
}

QUrl FilePreviewController::previewItemURL() const
{
    return m_previewURL ? QUrl::fromLocalFile(*m_previewURL) : QUrl();
}

void FilePreviewController::setPreviewURL(const std::optional<QString> &url)
{
    // Setting the same value again emits no signal, so listeners hear of real changes only.
    if (m_previewURL == url)
        return;
    m_previewURL = url;
    emit previewItemChanged();
}

} // namespace halvet
