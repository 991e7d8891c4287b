#include "QuitAlertDialog.h"

#include "Platform/AppIdentity.h"
#include "Views/Style/Theme.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace halvet {

namespace {

QString css(const QColor &color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// The look of the screens' alerts (DestructiveAlert.qml) in the theme's current colours: the
// message in semibold over the explanation and rounded buttons. The default button, the one
// Return presses, is the prominent one, filled with the accent; the destructive one is a bordered
// button with a red label, no heavier than the other. The labels are wide enough that the
// explanation reads as a paragraph, not a column.
QString alertStyleSheet(const Theme &theme)
{
    return QStringLiteral(
               "QMessageBox { background: %1; }"
               "QLabel { color: %2; }"
               "QLabel#qt_msgbox_label { font-size: %9px; min-width: 340px; }"
               "QLabel#qt_msgbox_informativelabel { color: %3; font-size: %10px; min-width: 340px; }"
               "QPushButton { background: %4; color: %2; border: 1px solid %5; border-radius: 6px;"
               " padding: 6px 14px; min-width: 64px; font-size: %10px; }"
               "QPushButton:hover { background: %6; }"
               "QPushButton:focus { border: 2px solid %7; padding: 5px 13px; }"
               "QPushButton[destructive=\"true\"] { color: %8; }"
               "QPushButton[prominent=\"true\"] { background: %12; color: %11; border: 1px solid %12; }"
               "QPushButton[prominent=\"true\"]:focus { border: 2px solid %7; }")
        .arg(css(theme.windowBackground()), css(theme.primary()), css(theme.secondary()), css(theme.buttonFill()),
             css(theme.controlBorder()), css(ThemePalette::opaque(Theme::alpha(theme.primary(), 0.07), theme.buttonFill())), css(theme.accent()),
             css(theme.red()))
        .arg(theme.title3Size())
        .arg(theme.bodySize())
        .arg(css(theme.accentForeground()), css(theme.accentFill()));
}
QPointer<QMessageBox> shownAlert;

} // namespace

std::unique_ptr<QMessageBox> QuitAlertDialog::build(const QuitGuard::Alert &alert)
{
    auto box = std::make_unique<QMessageBox>();
    // No icon, as no other alert of the application has one.
    box->setIcon(QMessageBox::NoIcon);
    box->setWindowTitle(AppIdentity::productName());
    box->setTextFormat(Qt::RichText);
    box->setText(QStringLiteral("<b>%1</b>").arg(alert.message.toHtmlEscaped()));
    box->setInformativeText(alert.informativeText);
    // The buttons in the order of the screens' alerts, Cancel first, then the destructive one, at the
    // trailing edge. The button box orders its buttons by role and lays a destructive one before a
    // cancelling one in every layout it has; buttons of the action role keep the order they were
    // added in, after the stretch, in each layout of this platform.
    QPushButton *keepRunning = box->addButton(Theme::buttonText(alert.keepRunningButton), QMessageBox::ActionRole);
    QPushButton *stopAndQuit = box->addButton(Theme::buttonText(alert.stopAndQuitButton), QMessageBox::ActionRole);
    keepRunning->setObjectName(QStringLiteral("keepRunning"));
    stopAndQuit->setObjectName(QStringLiteral("stopAndQuit"));
    // The style sheet's selectors read these properties when the sheet is applied, so they come first.
    keepRunning->setProperty("prominent", true);
    stopAndQuit->setProperty("destructive", true);
    box->setStyleSheet(alertStyleSheet(*Theme::shared()));
    if (box->layout())
        box->layout()->setContentsMargins(20, 20, 20, 20);
    // Without an icon the texts start at the margin, as in the screens' alerts: the message box
    // keeps an indent where an icon would stand (a spacer beside the texts) that goes.
    if (auto *grid = qobject_cast<QGridLayout *>(box->layout())) {
        for (int index = 0; index < grid->count(); ++index) {
            if (QSpacerItem *indent = grid->itemAt(index)->spacerItem())
                indent->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
            else if (qobject_cast<QLabel *>(grid->itemAt(index)->widget())) {
                int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
                grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
                grid->setColumnStretch(column, 1);
            }
        }
        grid->setHorizontalSpacing(0);
    }
    // The message box takes the width its texts need, less than the buttons' in English: the
    // buttons' row asks for the width of its buttons in the style sheet's look.
    if (auto *buttonBox = box->findChild<QDialogButtonBox *>()) {
        for (QAbstractButton *button : box->buttons())
            button->ensurePolished();
        buttonBox->ensurePolished();
        buttonBox->setMinimumWidth(buttonBox->sizeHint().width());
    }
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
    return box->clickedButton() && box->clickedButton() == stopAndQuitButton(*box) ? QuitGuard::Answer::stopAndQuit
                                                                                    : QuitGuard::Answer::keepRunning;
}

QAbstractButton *QuitAlertDialog::stopAndQuitButton(const QMessageBox &box)
{
    return box.findChild<QAbstractButton *>(QStringLiteral("stopAndQuit"));
}

void QuitAlertDialog::dismiss()
{
    if (shownAlert)
        shownAlert->reject();
}

} // namespace halvet
