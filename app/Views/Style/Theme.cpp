/*
 * Keeps one process-wide object that turns the chosen appearance and language into the colours,
 * weights and line sample that QML binds to. A new appearance goes first to the application's
 * QPalette; refresh then picks the light or dark ThemePalette and announces colours only when the
 * darkness flips. An event filter on the application runs the same refresh when the palette
 * changes from outside, which matters only under the system appearance. The static helpers for
 * fonts, labels and symbol sources use none of this state.
 */
#include "Theme.h"

#include "AppearancePalette.h"
#include "SymbolImageProvider.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>

namespace halvet {

Theme::Theme(QObject *parent)
    : QObject(parent)
{
    if (qApp)
        qApp->installEventFilter(this);
    refresh();
}

Theme *Theme::shared()
{
    // Built on the first call, which should come after the application object exists: the parent
    // that ends its life is taken only then.
    static Theme *instance = [] {
        auto *theme = new Theme(QCoreApplication::instance());
        // Keeps a QML engine from deleting the instance while other engines still use it.
        QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
        return theme;
    }();
    return instance;
}

Theme *Theme::create(QQmlEngine *, QJSEngine *)
{
    return shared();
}

void Theme::setAppearance(AppAppearance appearance)
{
    if (appearance == m_appearance)
        return;
    m_appearance = appearance;
    // Must come before refresh: on a change from dark to system, desktopPaletteIsDark would
    // otherwise still read the dark palette set earlier.
    applyControlPalette();
    emit appearanceChanged();
    refresh();
}

void Theme::setLanguage(AppLanguage language)
{
    if (language == m_language)
        return;
    // The old values are taken before the switch, so a language that resolves to the same script
    // sends no signal.
    const int weight = semiboldWeight();
    const QString sample = lineSample();
    m_language = language;
    if (semiboldWeight() != weight)
        emit weightsChanged();
    if (lineSample() != sample)
        emit lineSampleChanged();
}

QString Theme::lineSample() const
{
    return resolved(m_language) == ResolvedLanguage::zh ? QStringLiteral("Ag日") : QStringLiteral("Ag");
}

int Theme::semiboldWeight() const
{
    return resolved(m_language) == ResolvedLanguage::zh ? QFont::Bold : QFont::DemiBold;
}

QString Theme::appearanceRaw() const
{
    return rawValue(m_appearance);
}

void Theme::setAppearanceRaw(const QString &raw)
{
    setAppearance(appAppearanceFromRaw(raw).value_or(AppAppearance::system));
}

QVariantMap Theme::controlColors() const
{
    static const std::pair<const char *, QPalette::ColorRole> roles[] = {
        {"window", QPalette::Window},
        {"windowText", QPalette::WindowText},
        {"base", QPalette::Base},
        {"alternateBase", QPalette::AlternateBase},
        {"text", QPalette::Text},
        {"button", QPalette::Button},
        {"buttonText", QPalette::ButtonText},
        {"brightText", QPalette::BrightText},
        {"highlight", QPalette::Highlight},
        {"highlightedText", QPalette::HighlightedText},
        {"link", QPalette::Link},
        {"placeholderText", QPalette::PlaceholderText},
        {"toolTipBase", QPalette::ToolTipBase},
        {"toolTipText", QPalette::ToolTipText},
        {"light", QPalette::Light},
        {"midlight", QPalette::Midlight},
        {"mid", QPalette::Mid},
        {"dark", QPalette::Dark},
        {"shadow", QPalette::Shadow},
    };
    const QPalette palette = controlPalette();
    QVariantMap colors;
    for (const auto &[name, role] : roles)
        colors.insert(QLatin1String(name), palette.color(QPalette::Active, role));
    // The one entry from the disabled group; the loop above reads the active group.
    colors.insert(QStringLiteral("disabledText"), palette.color(QPalette::Disabled, QPalette::Text));
    return colors;
}

QString Theme::monospaceFamily()
{
    return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

QString Theme::digitsFamily(const QFont &text)
{
    QFont large(text);
    // A large size makes small differences between digit widths measurable; one digit unlike "0"
    // is enough to choose the fixed-width font.
    large.setPixelSize(64);
    const QFontMetricsF metrics(large);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero))
            return monospaceFamily();
    }
    // QFontInfo gives the family really in use, which can differ from the one the font asks for.
    return QFontInfo(text).family();
}

QString Theme::digitsFamily()
{
    return digitsFamily(QGuiApplication::font());
}

QColor Theme::alpha(const QColor &color, qreal opacity)
{
    QColor result = color;
    // Multiplies rather than replaces: a colour at 0.5 with opacity 0.08 ends at 0.04, and an
    // opacity of 2 counts as 1.
    result.setAlphaF(float(color.alphaF() * qBound(0.0, opacity, 1.0)));
    return result;
}

QString Theme::buttonText(const QString &text)
{
    QString label = text;
    return label.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString Theme::symbolSource(const QString &name, const QColor &color)
{
    return SymbolImageProvider::source(name, color);
}

QString Theme::tintedSymbolSource(const QUrl &source, const QColor &color)
{
    return SymbolImageProvider::tinted(source.toString(), color);
}

bool Theme::desktopPaletteIsDark()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QPalette palette = QGuiApplication::palette();
    // Dark means a background darker than its text; equal lightness counts as light.
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

bool Theme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && !m_applyingPalette)
        refresh();
    return QObject::eventFilter(watched, event);
}

void Theme::refresh()
{
    bool dark = false;
    switch (m_appearance) {
    case AppAppearance::system:
        dark = desktopPaletteIsDark();
        break;
    case AppAppearance::light:
        dark = false;
        break;
    case AppAppearance::dark:
        dark = true;
        break;
    }
    // Going from system on a dark desktop to dark changes no colour, so nothing is sent. Flag and
    // palette are both set before the signal, as its receivers read them.
    if (dark != m_dark) {
        m_dark = dark;
        m_palette = ThemePalette::forDarkness(dark);
        emit colorsChanged();
    }
}

void Theme::applyControlPalette()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    // setPalette sends the application a palette change event; the flag makes eventFilter ignore
    // it, so colours are not refreshed before setAppearance has announced the appearance.
    m_applyingPalette = true;
    // An empty palette hands the controls back to the desktop's own palette.
    QGuiApplication::setPalette(AppearancePalette::forAppearance(m_appearance).value_or(QPalette()));
    m_applyingPalette = false;
}

} // namespace halvet
