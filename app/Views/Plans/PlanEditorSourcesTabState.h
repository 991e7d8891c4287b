#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace halvet {

class PlanEditorSheetState;
class FilePicker;

// The rules of the plan editor's sources tab: the list of source paths with a file or folder
// symbol for each, adding from the file pickers, the developer configuration paths or the typed
// path, and removing, with what removing a source means for its snapshots. Paths are kept as
// chosen or typed: "~" is not expanded, nothing is checked to exist, and no text is listed twice.
// The symbols come from file-system look-ups made off the GUI thread and kept per path; until a
// look-up answers, a path is judged by its name.
class PlanEditorSourcesTabState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the plan editor's state.")

    Q_PROPERTY(QString hintText READ hintText NOTIFY changed)
    Q_PROPERTY(QString chooseFolderText READ chooseFolderText NOTIFY changed)
    Q_PROPERTY(QString addFileText READ addFileText NOTIFY changed)
    Q_PROPERTY(QString devConfigsText READ devConfigsText NOTIFY changed)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY changed)
    Q_PROPERTY(QString removeText READ removeText NOTIFY changed)
    Q_PROPERTY(QString manualPathPlaceholder READ manualPathPlaceholder NOTIFY changed)
    Q_PROPERTY(QString addPathText READ addPathText NOTIFY changed)
    // One map per source, in order: path, symbol ("doc.text.fill" or "folder.fill").
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY rowsChanged)
    Q_PROPERTY(QString manualPathInput READ manualPathInput WRITE setManualPathInput NOTIFY manualPathInputChanged)
    Q_PROPERTY(bool canCommitManualPath READ canCommitManualPath NOTIFY manualPathInputChanged)
    // What becomes of the sources the draft no longer has that the stored plan backs up: they
    // stay in the plan's earlier snapshots only, which its preset goes on thinning. Empty when
    // no source was removed or the preset keeps every snapshot.
    Q_PROPERTY(QString removedSourcesNotice READ removedSourcesNotice NOTIFY changed)

public:
    explicit PlanEditorSourcesTabState(PlanEditorSheetState *sheet);

    // The developer configuration paths, in the order they are added.
    static QStringList developerConfigPaths();

    QString hintText() const;
    QString chooseFolderText() const;
    QString addFileText() const;
    QString devConfigsText() const;
    QString emptyText() const;
    QString removeText() const;
    QString manualPathPlaceholder() const;
    QString addPathText() const;
    QString removedSourcesNotice() const;

    QVariantList rows() const { return m_rows; }
    bool isEmpty() const { return m_rows.isEmpty(); }
    QString manualPathInput() const { return m_manualPathInput; }
    void setManualPathInput(const QString &text);
    bool canCommitManualPath() const { return !m_manualPathInput.trimmed().isEmpty(); }

    // Opens the picker for folders (or files); what the user chooses is added.
    Q_INVOKABLE void pick(bool chooseDirectories);
    // Adds each path in order, skipping those listed already (also earlier ones of the same call).
    Q_INVOKABLE void addPaths(const QStringList &paths);
    Q_INVOKABLE void addDeveloperConfigs();
    // Adds the typed path, trimmed, and empties the field (also when the path was listed); a
    // blank text does nothing.
    Q_INVOKABLE void commitManualPath();
    Q_INVOKABLE void remove(int index);

    // The empty typed-path field of a sheet shown anew.
    void reset();
    FilePicker &picker() { return *m_picker; }

signals:
    void changed();
    void rowsChanged();
    void manualPathInputChanged();

private:
    void refreshRows();

    PlanEditorSheetState *m_sheet;
    FilePicker *m_picker;
    QVariantList m_rows;
    QString m_manualPathInput;
};

} // namespace halvet
