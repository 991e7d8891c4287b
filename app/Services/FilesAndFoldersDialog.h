#pragma once

#include <QFileDialog>

namespace halvet {

// A file dialog whose list shows folders and files and whose Open button takes whatever is
// selected (or typed), folders included, several at once. Double-clicking a folder still enters
// it; double-clicking a file takes that file. A typed relative path is read against the folder
// shown. The dialog stays open when a chosen path does not exist. The choice is announced
// through `filesSelected` as absolute paths, in the dialog's order.
class FilesAndFoldersDialog : public QFileDialog
{
    Q_OBJECT

public:
    explicit FilesAndFoldersDialog(QWidget *parent = nullptr);

    void accept() override;
};

} // namespace halvet
