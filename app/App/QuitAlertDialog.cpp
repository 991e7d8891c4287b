#include "QuitAlertDialog.h"

#include "Platform/AppIdentity.h"
#include "Views/Style/SymbolImageProvider.h"
#include "Views/Style/Theme.h"

#include <QGuiApplication>
#include <QLayout>
#include <QPixmap>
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
// The warning symbol the screens' notices draw, in their orange, instead of the style's own icon.
QPixmap warningSymbol(const Theme &theme)
{
    constexpr int side = 40;
    const qreal scale = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap = QPixmap::fromImage(SymbolImageProvider::render(QStringLiteral("exclamationmark.triangle.fill"), theme.orange(),
                                                                    QSize(side, side) * scale));
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QPointer<QMessageBox> shownAlert;

} // namespace

std::unique_ptr<QMessageBox> QuitAlertDialog::build(const QuitGuard::Alert &alert)
{
    auto box = std::make_unique<QMessageBox>();
    box->setIconPixmap(warningSymbol(*Theme::shared()));
    box->setWindowTitle(AppIdentity::productName());
    box->setTextFormat(Qt::RichText);
    box->setText(QStringLiteral("<b>%1</b>").arg(alert.message.toHtmlEscaped()));
    box->setInformativeText(alert.informativeText);
    QPushButton *keepRunning = box->addButton(Theme::buttonText(alert.keepRunningButton), QMessageBox::RejectRole);
    QPushButton *stopAndQuit = box->addButton(Theme::buttonText(alert.stopAndQuitButton), QMessageBox::DestructiveRole);
    // The style sheet's selectors read these properties when the sheet is applied, so they come first.
    keepRunning->setProperty("prominent", true);
    stopAndQuit->setProperty("destructive", true);
    box->setStyleSheet(alertStyleSheet(*Theme::shared()));
    if (box->layout())
        box->layout()->setContentsMargins(20, 20, 20, 20);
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
