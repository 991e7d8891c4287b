#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace halvet {

// The application's own (not the desktop's) file dialog, hidden items shown, since desktop
// dialogs hide them by default. Every file dialog of the screens is one: the picker that adds
// backup sources (folders only, files only, or folders and files together, always several at
// once, since desktop dialogs choose one folder at a time), the picker of one file such as an SSH
// key in "~/.ssh" or a recovery kit, and the picker of one folder such as a local location's. The
// view model's open and save panels (QtFilePanels) are prepared the same way.
//
// No title or button text is set unless one is given; a start folder only when one is given. The
// dialog is modal to the application but the caller does not wait for it: `picked` follows a
// confirmed choice, a cancelled dialog says nothing.
class FilePicker : public QObject
{
    Q_OBJECT

public:
    enum class Mode { Folders, Files, FoldersAndFiles, OneFile, OneFolder };

    explicit FilePicker(QObject *parent = nullptr);
    ~FilePicker() override;

    // What every file dialog of the application shares: Qt's own dialog (not the desktop's),
    // hidden items listed, modal to the application, in `startFolder` when one is given.
    static void prepare(QFileDialog &dialog, const QString &startFolder);

    // The window title of the dialogs opened from now on; empty for none.
    void setTitle(const QString &title) { m_title = title; }
    // The name filter of the dialogs opened from now on ("PDF (*.pdf)"); empty for every file.
    void setNameFilter(const QString &filter) { m_nameFilter = filter; }

    // Opens the dialog (or raises the one open), in `startFolder` when one is given.
    void open(Mode mode, const QString &startFolder = {});
    // The open dialog; null when none is.
    QFileDialog *dialog() const { return m_dialog; }

signals:
    // The absolute paths chosen, in the dialog's order.
    void picked(const QStringList &paths);

private:
    QPointer<QFileDialog> m_dialog;
    QString m_title;
    QString m_nameFilter;
};

} // namespace halvet
