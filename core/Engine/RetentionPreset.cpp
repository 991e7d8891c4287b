#include "RetentionPreset.h"

#include <array>

namespace halvet {

namespace {

struct PresetRow
{
    RetentionPreset preset;
    const char *raw;
};

constexpr std::array<PresetRow, 4> presetTable{{
    {RetentionPreset::keepAll, "keep_all"},
    {RetentionPreset::standard7d4w6m, "std_7_4_6"},
    {RetentionPreset::deep14d8w12m3y, "deep_14_8_12"},
    {RetentionPreset::compact3d2w1m, "compact_3_2_1"},
}};

} // namespace

const QList<RetentionPreset> &allRetentionPresets()
{
    static const QList<RetentionPreset> all = [] {
        QList<RetentionPreset> list;
        for (const PresetRow &row : presetTable)
            list.append(row.preset);
        return list;
    }();
    return all;
}

QString rawValue(RetentionPreset preset)
{
    for (const PresetRow &row : presetTable) {
        if (row.preset == preset)
            return QString::fromLatin1(row.raw);
    }
    return {};
}

std::optional<RetentionPreset> retentionPresetFromRaw(const QString &raw)
{
    for (const PresetRow &row : presetTable) {
        if (raw == QLatin1String(row.raw))
            return row.preset;
    }
    return std::nullopt;
}

QString displayName(RetentionPreset preset, AppLanguage language)
{
    switch (preset) {
    case RetentionPreset::keepAll:
        return localized(language, QStringLiteral("永久保留全部快照"), QStringLiteral("Keep all snapshots"));
    case RetentionPreset::standard7d4w6m:
        return localized(language, QStringLiteral("保留 7 天 · 4 周 · 6 个月"), QStringLiteral("Keep 7d · 4w · 6m"));
    case RetentionPreset::deep14d8w12m3y:
        return localized(language, QStringLiteral("保留 14 天 · 8 周 · 12 个月 · 3 年"),
                         QStringLiteral("Keep 14d · 8w · 12m · 3y"));
    case RetentionPreset::compact3d2w1m:
        return localized(language, QStringLiteral("保留 3 天 · 2 周 · 1 个月"), QStringLiteral("Keep 3d · 2w · 1m"));
    }
    return {};
}

QStringList resticForgetPolicyArguments(RetentionPreset preset)
{
    switch (preset) {
    case RetentionPreset::keepAll:
        return {};
    case RetentionPreset::standard7d4w6m:
        return {QStringLiteral("--keep-daily"), QStringLiteral("7"), QStringLiteral("--keep-weekly"),
                QStringLiteral("4"), QStringLiteral("--keep-monthly"), QStringLiteral("6")};
    case RetentionPreset::deep14d8w12m3y:
        return {QStringLiteral("--keep-daily"), QStringLiteral("14"), QStringLiteral("--keep-weekly"),
                QStringLiteral("8"), QStringLiteral("--keep-monthly"), QStringLiteral("12"),
                QStringLiteral("--keep-yearly"), QStringLiteral("3")};
    case RetentionPreset::compact3d2w1m:
        return {QStringLiteral("--keep-daily"), QStringLiteral("3"), QStringLiteral("--keep-weekly"),
                QStringLiteral("2"), QStringLiteral("--keep-monthly"), QStringLiteral("1")};
    }
    return {};
}

} // namespace halvet
