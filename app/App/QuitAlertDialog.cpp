#include "QuitAlertDialog.h"

#include "Platform/AppIdentity.h"
#include "Views/Style/Theme.h"

#include <QPointer>
#include <QPushButton>

namespace halvet {

namespace {

QPointer<QMessageBox> shownAlert;

} // namespace

std::unique_ptr<QMessageBox> QuitAlertDialog::build(const QuitGuard::Alert &alert)
{
    auto box = std::make_unique<QMessageBox>();
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(AppIdentity::productName());
    box->setTextFormat(Qt::RichText);
    box->setText(QStringLiteral("<b>%1</b>").arg(alert.message.toHtmlEscaped()));
    box->setInformativeText(alert.informativeText);
    // Wide enough that the explanation reads as a paragraph, not a column.
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label, QLabel#qt_msgbox_informativelabel { min-width: 340px; }"));
    QPushButton *keepRunning = box->addButton(Theme::buttonText(alert.keepRunningButton), QMessageBox::RejectRole);
    box->addButton(Theme::buttonText(alert.stopAndQuitButton), QMessageBox::DestructiveRole);
    box->setDefaultButton(keepRunning);
    box->setEscapeButton(keepRunning);
    return box;
}

QuitGuard::Answer QuitAlertDialog::ask(const QuitGuard::Alert &alert)
{
    const auto box = build(alert);
    shownAlert = box.get();
    box->exec();
    shownAlert = nullptr;
    return box->clickedButton() && box->buttonRole(box->clickedButton()) == QMessageBox::DestructiveRole
        ? QuitGuard::Answer::stopAndQuit
        : QuitGuard::Answer::keepRunning;
}

void QuitAlertDialog::dismiss()
{
    if (shownAlert)
        shownAlert->reject();
}

} // namespace halvet
