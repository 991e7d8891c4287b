/*
 * Turns a save or open request into one modal file dialog and its answer into a single path. Both
 * panels build the dialog on the stack, let FilePicker::prepare set it up first, apply the
 * request's options on top and hand it to runModally, which gives nothing when the user cancels.
 */
#include "QtFilePanels.h"

#include "FilePicker.h"

#include <QDir>
#include <QFileDialog>

namespace halvet {
namespace {

std::optional<QString> runModally(QFileDialog &dialog)
{
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    return chosen.first();
}

} // namespace

std::optional<QString> QtFilePanels::runSavePanel(const SaveRequest &request)
{
    QFileDialog dialog(nullptr, request.title);
    FilePicker::prepare(dialog, QDir::homePath());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Qt has no switch for folder creation alone: ReadOnly takes renaming and deleting inside the
    // dialog away with it.
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
    if (!request.allowedExtensions.isEmpty()) {
        QStringList patterns;
        for (const QString &extension : request.allowedExtensions)
            patterns.append(QStringLiteral("*.") + extension);
        // For the extensions json and txt this gives "JSON (*.json *.txt)": the first one names
        // the filter and is also the suffix added to a typed name without one.
        dialog.setNameFilter(request.allowedExtensions.first().toUpper() + QStringLiteral(" (")
                             + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
        dialog.setDefaultSuffix(request.allowedExtensions.first());
    }
    dialog.selectFile(request.proposedFileName);
    return runModally(dialog);
}

std::optional<QString> QtFilePanels::runOpenPanel(const OpenRequest &request)
{
    QFileDialog dialog(nullptr, request.title);
    FilePicker::prepare(dialog, QDir::homePath());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
    if (request.canChooseDirectories && !request.canChooseFiles) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (!request.prompt.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.prompt);
    return runModally(dialog);
}

} // namespace halvet
