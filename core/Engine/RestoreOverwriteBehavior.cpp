/*
 * Ties each restore behavior to its raw text, its restic flag value and its two display names
 * through one constant table. Lookups by case or by raw text scan that table, and the list of
 * cases is built from it, so the row order is also the order callers see.
 */
#include "RestoreOverwriteBehavior.h"

namespace halvet {

namespace {

struct BehaviorRow
{
    RestoreOverwriteBehavior behavior;
    const char *raw;
    const char *flag;
    const char *chinese;
    const char *english;
};

// Two rows share the flag "always", so a flag value does not lead back to one case; the raw values
// are distinct and do.
constexpr BehaviorRow behaviorTable[] = {
    {RestoreOverwriteBehavior::isolatedSubfolder, "isolated_subfolder", "always", "新建快照子目录（安全零覆盖）",
     "New Snapshot Subfolder (Safe)"},
    {RestoreOverwriteBehavior::skipExisting, "never", "never", "跳过同名文件", "Skip Existing Files"},
    {RestoreOverwriteBehavior::overwriteIfNewer, "if-newer", "if-newer", "仅在快照较新时覆盖", "Overwrite If Newer"},
    {RestoreOverwriteBehavior::overwriteAlways, "always", "always", "直接覆盖同名文件", "Overwrite Existing Files"},
};

const BehaviorRow &row(RestoreOverwriteBehavior behavior)
{
    for (const BehaviorRow &candidate : behaviorTable) {
        if (candidate.behavior == behavior)
            return candidate;
    }
    // A new case needs a row in the table: getting here is undefined behavior, not an error.
    Q_UNREACHABLE();
}

} // namespace

const QList<RestoreOverwriteBehavior> &allRestoreOverwriteBehaviors()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QList<RestoreOverwriteBehavior> all = [] {
        QList<RestoreOverwriteBehavior> behaviors;
        for (const BehaviorRow &entry : behaviorTable)
            behaviors.append(entry.behavior);
        return behaviors;
    }();
    return all;
}

QString rawValue(RestoreOverwriteBehavior behavior)
{
    return QString::fromUtf8(row(behavior).raw);
}

std::optional<RestoreOverwriteBehavior> restoreOverwriteBehaviorFromRaw(const QString &raw)
{
    for (const BehaviorRow &entry : behaviorTable) {
        if (raw == QLatin1String(entry.raw))
            return entry.behavior;
    }
    return std::nullopt;
}

QString displayName(RestoreOverwriteBehavior behavior, AppLanguage language)
{
    const BehaviorRow &entry = row(behavior);
    return localized(language, QString::fromUtf8(entry.chinese), QString::fromUtf8(entry.english));
}

QString resticFlagValue(RestoreOverwriteBehavior behavior)
{
    return QString::fromUtf8(row(behavior).flag);
}

} // namespace halvet
