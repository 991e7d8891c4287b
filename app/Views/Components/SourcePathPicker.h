#pragma once

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QStringList>

namespace halvet {

// The file picker that adds backup sources: folders only, files only, or folders and files
// together; always several at once, hidden items shown. It is the application's own (not the
// desktop's) dialog, since desktop dialogs choose one folder at a time and hide hidden files by
// default. No title, button text or start
// folder is set. The dialog is modal to the application but the caller does not wait for it:
// `picked` follows a confirmed choice, a cancelled dialog says nothing.
class SourcePathPicker : public QObject
{
    Q_OBJECT

public:
    enum class Mode { Folders, Files, FoldersAndFiles };

    explicit SourcePathPicker(QObject *parent = nullptr);
    ~SourcePathPicker() override;

    // Opens the dialog (or raises the one open).
    void open(Mode mode);
    // The open dialog; null when none is.
    QFileDialog *dialog() const { return m_dialog; }

signals:
    // The absolute paths chosen, in the dialog's order.
    void picked(const QStringList &paths);

private:
    QPointer<QFileDialog> m_dialog;
};

} // namespace halvet
