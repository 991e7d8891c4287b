#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace halvet {

// Shows one file extracted from a snapshot in the application's preview window and makes sure
// that extracted files never outlive their preview. Each one lives in the private folder of the
// current preview session ("halvet-ql-<UUID>", mode 0700) inside the private previews folder
// (mode 0700, in the application's cache folder: never the memory-backed runtime folder that
// restic's password files need) and is overwritten with zeros and deleted as soon as it leaves
// the window. A file or session that ends leaves its place at once; the wipe itself, long for a
// large file, runs in the background. The sessions a previous run left behind are wiped the same
// way when the controller is made. The controller deals in file paths only; it knows nothing of
// snapshots or restic. GUI thread only.
//
// The preview window is its counterpart: it asks numberOfPreviewItems() and previewItem(), shows
// itself on presentRequested(), hides on dismissRequested() and calls windowWillClose() when it
// closes.
class FilePreviewController : public QObject
{
    Q_OBJECT

    Q_PROPERTY(int numberOfPreviewItems READ numberOfPreviewItems NOTIFY previewItemChanged)
    // The shown file as a URL (empty when none), for the window.
    Q_PROPERTY(QUrl previewItemURL READ previewItemURL NOTIFY previewItemChanged)

public:
    // Runs a piece of work away from the GUI thread.
    using BackgroundRunner = std::function<void(std::function<void()> work)>;

    // Sessions go into defaultPreviewsFolder().
    explicit FilePreviewController(QObject *parent = nullptr);
    // Sessions go into `previewsFolder`; wipes run through `runInBackground` (the global thread
    // pool when empty).
    FilePreviewController(const QString &previewsFolder, QObject *parent, BackgroundRunner runInBackground = {});

    // "previews" in the application's folder of the user's cache folder.
    static QString defaultPreviewsFolder();

    // The largest file a preview extracts, by the file's name: pictures and PDFs are read whole;
    // of any other file the window shows at most the text of its first mebibyte.
    static constexpr qint64 kMaximumPictureOrPdfBytes = 100'000'000;
    static constexpr qint64 kMaximumOtherFileBytes = 10'000'000;
    static qint64 maximumPreviewBytes(const QString &fileName);

    // The folder of the current session, once one was made.
    const std::optional<QString> &sessionDirectory() const { return m_sessionDirectory; }
    // The file the window shows.
    const std::optional<QString> &previewURL() const { return m_previewURL; }

    // Makes sure the session folder exists and creates a new empty file in it (mode 0600, never
    // through a link, never over an existing entry) for the extraction to replace: its name is a
    // new 8-character prefix, "-" and the file name made safe (its last path component, with
    // "/", "\" and ":" replaced by "_", trimmed, "preview.dat" when nothing is left). Throws
    // FilePreviewError when the folder or the file cannot be made.
    QString prepareTargetURL(const QString &fileName);
    // Makes the extracted file the one shown: restricts it to its owner, asks the window to show
    // it and discards the previously shown file when that was another one. Never fails.
    void presentPreview(const QString &fileURL);
    // Ends the session: nothing is shown any more, the window hides, and the session folder
    // leaves its place and is wiped and removed in the background. Never fails.
    void cleanup();
    // A file of the session that is no longer wanted leaves its place and is wiped and removed in
    // the background. Never fails.
    void discardFile(const QString &fileURL);
    // Overwrites the file with zeros (its size, at least 64 bytes) and deletes it; errors are ignored.
    static void zeroWipeAndRemoveFile(const QString &fileURL);

    // The window's questions: 1 while a file is shown, else 0; the file whatever the index.
    int numberOfPreviewItems() const { return m_previewURL ? 1 : 0; }
    std::optional<QString> previewItem(int index) const;
    QUrl previewItemURL() const;

    // The window closed: after the close has finished, the file it showed is forgotten and discarded.
    // The session folder stays for the next preview.
    Q_INVOKABLE void windowWillClose();

    // The longest name (in UTF-8 bytes) the made-safe part of a preview file's name keeps. The
    // extraction writes a temporary file beside the target whose name is longer than the
    // target's, and a name must fit into the file system's 255 bytes.
    static constexpr int kMaximumNameBytes = 160;
    // The made-safe name of prepareTargetURL() without the prefix.
    static QString sanitizedFileName(const QString &fileName);

signals:
    void previewItemChanged();
    // Show the window in front with the current item.
    void presentRequested();
    // Hide the window.
    void dismissRequested();

private:
    struct OwnSessions;

    QString ensureSessionDirectory();
    void setPreviewURL(const std::optional<QString> &url);
    void sweepLeftoverSessions();

    QString m_previewsFolder;
    BackgroundRunner m_runInBackground;
    std::shared_ptr<OwnSessions> m_ownSessions;
    std::optional<QString> m_sessionDirectory;
    std::optional<QString> m_previewURL;
};

} // namespace halvet
