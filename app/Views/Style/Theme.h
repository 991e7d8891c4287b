#pragma once

#include "Localization/AppAppearance.h"
#include "Localization/AppLanguage.h"
#include "ThemePalette.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace halvet {

// The look shared by every window: the text sizes and weights of the platform's named text styles
// and the system colours of the appearance the user chose. One instance serves every QML engine
// of the process; the application shell sets its appearance and its language from the settings.
class Theme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString appearance READ appearanceRaw WRITE setAppearanceRaw NOTIFY appearanceChanged)
    Q_PROPERTY(bool dark READ isDark NOTIFY colorsChanged)

    Q_PROPERTY(QColor accent READ accent NOTIFY colorsChanged)
    Q_PROPERTY(QColor blue READ blue NOTIFY colorsChanged)
    Q_PROPERTY(QColor green READ green NOTIFY colorsChanged)
    Q_PROPERTY(QColor orange READ orange NOTIFY colorsChanged)
    Q_PROPERTY(QColor red READ red NOTIFY colorsChanged)
    Q_PROPERTY(QColor yellow READ yellow NOTIFY colorsChanged)
    Q_PROPERTY(QColor purple READ purple NOTIFY colorsChanged)
    Q_PROPERTY(QColor pink READ pink NOTIFY colorsChanged)
    Q_PROPERTY(QColor teal READ teal NOTIFY colorsChanged)
    Q_PROPERTY(QColor cyan READ cyan NOTIFY colorsChanged)
    Q_PROPERTY(QColor indigo READ indigo NOTIFY colorsChanged)
    Q_PROPERTY(QColor gray READ gray NOTIFY colorsChanged)
    Q_PROPERTY(QColor primary READ primary NOTIFY colorsChanged)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY colorsChanged)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY colorsChanged)
    Q_PROPERTY(QColor windowBackground READ windowBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor sidebarBackground READ sidebarBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor controlBackground READ controlBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor textBackground READ textBackground NOTIFY colorsChanged)
    Q_PROPERTY(QColor separator READ separator NOTIFY colorsChanged)
    Q_PROPERTY(QColor accentFill READ accentFill NOTIFY colorsChanged)
    Q_PROPERTY(QColor accentForeground READ accentForeground NOTIFY colorsChanged)
    Q_PROPERTY(QColor destructiveFill READ destructiveFill NOTIFY colorsChanged)
    Q_PROPERTY(QColor buttonFill READ buttonFill NOTIFY colorsChanged)
    Q_PROPERTY(QColor controlBorder READ controlBorder NOTIFY colorsChanged)
    // The palette of the standard controls, by role name ("button", "buttonText", …,
    // "disabledText"): AppWindow hands it to its controls.
    Q_PROPERTY(QVariantMap controlColors READ controlColors NOTIFY colorsChanged)

    // Text styles, in pixels (one point is one device-independent pixel).
    Q_PROPERTY(int largeTitleSize READ largeTitleSize CONSTANT)
    Q_PROPERTY(int titleSize READ titleSize CONSTANT)
    Q_PROPERTY(int title2Size READ title2Size CONSTANT)
    Q_PROPERTY(int title3Size READ title3Size CONSTANT)
    Q_PROPERTY(int headlineSize READ headlineSize CONSTANT)
    Q_PROPERTY(int headlineWeight READ headlineWeight NOTIFY weightsChanged)
    // The weight of semibold text: headings, titles, a chosen item.
    Q_PROPERTY(int semiboldWeight READ semiboldWeight NOTIFY weightsChanged)
    // A text as tall as one line of the shown language: Latin letters that rise and fall, and in
    // Chinese an ideograph as well (a probe of an English window never loads the CJK font).
    Q_PROPERTY(QString lineSample READ lineSample NOTIFY lineSampleChanged)
    Q_PROPERTY(int bodySize READ bodySize CONSTANT)
    Q_PROPERTY(int calloutSize READ calloutSize CONSTANT)
    Q_PROPERTY(int subheadlineSize READ subheadlineSize CONSTANT)
    Q_PROPERTY(int footnoteSize READ footnoteSize CONSTANT)
    Q_PROPERTY(int captionSize READ captionSize CONSTANT)
    Q_PROPERTY(QString monospaceFamily READ monospaceFamily CONSTANT)
    Q_PROPERTY(QString digitsFamily READ digitsFamily CONSTANT)

public:
    int largeTitleSize() const { return 26; }
    int titleSize() const { return 22; }
    int title2Size() const { return 17; }
    int title3Size() const { return 15; }
    int headlineSize() const { return 13; }
    int headlineWeight() const { return semiboldWeight(); }
    // Semibold in English. The Chinese font has a single, regular face, which the text renderer
    // emboldens only when bold is asked for: Chinese semibold text is drawn bold, so that its
    // headings stand out as the English ones do and a title that mixes both scripts ("阿里云 OSS")
    // shows one weight.
    int semiboldWeight() const;
    int bodySize() const { return 13; }
    int calloutSize() const { return 12; }
    int subheadlineSize() const { return 11; }
    int footnoteSize() const { return 10; }
    int captionSize() const { return 10; }

    // The instance every engine shares; it lives as long as the application object.
    static Theme *shared();
    // The QML engines' factory: hands out the shared instance.
    static Theme *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    // The language the texts are shown in; the weights follow it.
    AppLanguage language() const { return m_language; }
    void setLanguage(AppLanguage language);
    QString lineSample() const;

    AppAppearance appearance() const { return m_appearance; }
    void setAppearance(AppAppearance appearance);
    QString appearanceRaw() const;
    // A text that names no appearance counts as the system appearance.
    void setAppearanceRaw(const QString &raw);

    // True when the screens draw in the dark palette: the dark setting, or the system setting
    // while the desktop's own palette is dark.
    bool isDark() const { return m_dark; }
    const ThemePalette &palette() const { return m_palette; }

    QColor accent() const { return m_palette.accent; }
    QColor blue() const { return m_palette.blue; }
    QColor green() const { return m_palette.green; }
    QColor orange() const { return m_palette.orange; }
    QColor red() const { return m_palette.red; }
    QColor yellow() const { return m_palette.yellow; }
    QColor purple() const { return m_palette.purple; }
    QColor pink() const { return m_palette.pink; }
    QColor teal() const { return m_palette.teal; }
    QColor cyan() const { return m_palette.cyan; }
    QColor indigo() const { return m_palette.indigo; }
    QColor gray() const { return m_palette.gray; }
    QColor primary() const { return m_palette.primary; }
    QColor secondary() const { return m_palette.secondary; }
    QColor tertiary() const { return m_palette.tertiary; }
    QColor windowBackground() const { return m_palette.windowBackground; }
    QColor sidebarBackground() const { return m_palette.sidebarBackground; }
    QColor controlBackground() const { return m_palette.controlBackground; }
    QColor textBackground() const { return m_palette.textBackground; }
    QColor separator() const { return m_palette.separator; }
    QColor accentFill() const { return m_palette.accentFill; }
    QColor accentForeground() const { return m_palette.accentForeground; }
    QColor destructiveFill() const { return m_palette.destructiveFill; }
    QColor buttonFill() const { return m_palette.buttonFill; }
    QColor controlBorder() const { return m_palette.controlBorder; }

    // The palette of the standard controls in the current appearance.
    QPalette controlPalette() const { return m_palette.controlPalette(m_dark); }
    QVariantMap controlColors() const;

    static QString monospaceFamily();
    // The family for numbers that must not shift as they change (counts, times): the text font
    // when all its digits are of one width, as in most, else the fixed-width font.
    static QString digitsFamily(const QFont &text);
    static QString digitsFamily();

    // `color` with its opacity multiplied by `opacity` (0 to 1): "green at 0.08 opacity".
    Q_INVOKABLE static QColor alpha(const QColor &color, qreal opacity);
    // A text as a button label: "&" marks a keyboard shortcut on buttons, so a literal one doubles.
    Q_INVOKABLE static QString buttonText(const QString &text);
    // The image source of the named symbol drawn in `color` (see SymbolImageProvider).
    Q_INVOKABLE static QString symbolSource(const QString &name, const QColor &color);
    // A symbol's source drawn in `color` instead; as it is for a transparent colour or an image
    // that is no symbol.
    Q_INVOKABLE static QString tintedSymbolSource(const QUrl &source, const QColor &color);

    // Whether the desktop's own palette, the one the system appearance follows, is dark.
    static bool desktopPaletteIsDark();

signals:
    void appearanceChanged();
    void colorsChanged();
    void weightsChanged();
    void lineSampleChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit Theme(QObject *parent = nullptr);
    void refresh();
    // The standard controls take the chosen appearance's palette; the system appearance leaves
    // them the desktop's.
    void applyControlPalette();

    AppAppearance m_appearance = AppAppearance::system;
    AppLanguage m_language = AppLanguage::en;
    bool m_dark = false;
    bool m_applyingPalette = false;
    ThemePalette m_palette = ThemePalette::light();
};

} // namespace halvet
