/*
 * Decides which of two languages the application shows and derives texts, locale and web address
 * from that decision. resolved() reduces the setting to Chinese or English, and localized(),
 * locale() and officialWebsiteURL() all go through it. Nothing is cached, so with the system
 * setting a later call can give another answer.
 */
#include "AppLanguage.h"

#include "PreferredLanguages.h"

#ifndef HALVET_WEBSITE_ROOT
#define HALVET_WEBSITE_ROOT "https://halvet.app"
#endif

namespace halvet {

QList<AppLanguage> allAppLanguages()
{
    return {AppLanguage::system, AppLanguage::zhHans, AppLanguage::en};
}

QString rawValue(AppLanguage language)
{
    switch (language) {
    case AppLanguage::system:
        return QStringLiteral("system");
    case AppLanguage::zhHans:
        return QStringLiteral("zh-Hans");
    case AppLanguage::en:
        return QStringLiteral("en");
    }
    return {};
}

std::optional<AppLanguage> appLanguageFromRaw(const QString &raw)
{
    // Compares with rawValue() of the listed cases, so a case absent from allAppLanguages() cannot
    // be read back from its text.
    for (auto language : allAppLanguages()) {
        if (rawValue(language) == raw)
            return language;
    }
    return std::nullopt;
}

ResolvedLanguage resolved(AppLanguage language)
{
    switch (language) {
    case AppLanguage::zhHans:
        return ResolvedLanguage::zh;
    case AppLanguage::en:
        return ResolvedLanguage::en;
    // Leaves the switch for the lookup of the system's languages below.
    case AppLanguage::system:
        break;
    }
    const QStringList preferred = PreferredLanguages::current();
    // No preferred language at all counts as Chinese.
    if (preferred.isEmpty())
        return ResolvedLanguage::zh;
    // Later entries are not consulted: "fr" followed by "zh-CN" gives English.
    return preferred.first().startsWith(QLatin1String("zh"), Qt::CaseInsensitive) ? ResolvedLanguage::zh
                                                                                  : ResolvedLanguage::en;
}

QString localized(AppLanguage language, const QString &zh, const QString &en)
{
    return resolved(language) == ResolvedLanguage::zh ? zh : en;
}

QString englishCount(qint64 count, const QString &singular, const QString &plural)
{
    // The singular is for exactly 1, so -1 takes the plural as 0 does.
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

QLocale locale(AppLanguage language)
{
    if (resolved(language) == ResolvedLanguage::zh)
        return QLocale(QStringLiteral("zh_Hans_CN"));
    return QLocale(QStringLiteral("en_US"));
}

QString optionTitle(AppLanguage option, AppLanguage displayLanguage)
{
    switch (option) {
    case AppLanguage::system:
        return localized(displayLanguage, QStringLiteral("跟随系统"), QStringLiteral("System Default"));
    case AppLanguage::zhHans:
        return QStringLiteral("简体中文");
    case AppLanguage::en:
        return QStringLiteral("English");
    }
    return {};
}

QUrl officialWebsiteURL(AppLanguage language)
{
    QString root = QStringLiteral(HALVET_WEBSITE_ROOT);
    if (resolved(language) == ResolvedLanguage::en)
        return QUrl(root);
    // Without this a root that ends in a slash would give "//zh". The English address keeps the
    // root exactly as configured.
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return QUrl(root + QStringLiteral("/zh"));
}

} // namespace halvet
