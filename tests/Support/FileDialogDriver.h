#pragma once

#include <QModelIndex>
#include <QString>
#include <QStringList>

class QFileDialog;
class QLineEdit;
class QListView;

namespace halvet::test {

// Drives the application's own (non-native) file dialog as the user would: shows a folder,
// selects entries of its list, double-clicks one, types a name.
class FileDialogDriver
{
public:
    explicit FileDialogDriver(QFileDialog &dialog);

    // Shows the folder and waits until the named entries are listed.
    bool showFolder(const QString &folder, const QStringList &names);
    // Selects the named entries of the folder shown, all together.
    bool select(const QStringList &names);
    // Double-clicks the named entry of the folder shown.
    bool doubleClick(const QString &name);
    // Puts the text into the file-name field.
    void type(const QString &text);

    QListView *list() const;
    QLineEdit *fileNameField() const;

private:
    QModelIndex listIndex(const QString &name) const;

    QFileDialog &m_dialog;
};

} // namespace halvet::test
