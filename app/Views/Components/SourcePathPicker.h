#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace halvet {

// The application's own (not the desktop's) file picker, hidden items shown, since desktop
// dialogs hide them by default: the picker that adds backup sources (folders only, files only, or
// folders and files together, always several at once, since desktop dialogs choose one folder at a
// time), and the picker of one file such as an SSH key in "~/.ssh". No title or button text is set;
// a start folder only when one is given. The dialog is modal to the application but the caller
// does not wait for it: `picked` follows a confirmed choice, a cancelled dialog says nothing.
class SourcePathPicker : public QObject
{
    Q_OBJECT

public:
    enum class Mode { Folders, Files, FoldersAndFiles, OneFile };

    explicit SourcePathPicker(QObject *parent = nullptr);
    ~SourcePathPicker() override;

    // Opens the dialog (or raises the one open), in `startFolder` when one is given.
    void open(Mode mode, const QString &startFolder = {});
    // The open dialog; null when none is.
    QFileDialog *dialog() const { return m_dialog; }

signals:
    // The absolute paths chosen, in the dialog's order.
    void picked(const QStringList &paths);

private:
    QPointer<QFileDialog> m_dialog;
};

} // namespace halvet
