/*
 * Derives the cache page's texts and slider position from the last inputs, and turns slider and
 * button gestures into action calls. A running drag lives in m_draggedCap, which overrides the
 * stored cap until sliderReleased() drops it and applies the result.
 */
#include "SettingsCachePageState.h"

#include "Services/ByteCountFormatter.h"

#include <QDir>
#include <algorithm>

namespace halvet {

SettingsCachePageState::SettingsCachePageState(QObject *parent)
    : QObject(parent)
{
}

void SettingsCachePageState::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    emit changed();
}

QString SettingsCachePageState::groupTitle() const { return text("本地元数据缓存", "Local Metadata Cache"); }
QString SettingsCachePageState::usageTitle() const { return text("当前缓存占用", "Current Cache Usage"); }

QString SettingsCachePageState::cacheFolder() const
{
    const QString home = QDir::homePath();
    const QString &folder = m_inputs.cacheFolder;
    // The added slash keeps a sibling folder out: with home /home/ann, /home/ann/x becomes ~/x but
    // /home/annex/x stays as it is. An empty home would otherwise match any absolute path.
    if (!home.isEmpty() && home != QLatin1String("/")
        && (folder == home || folder.startsWith(home + QLatin1Char('/'))))
        return QLatin1Char('~') + folder.mid(home.size());
    return folder;
}

QString SettingsCachePageState::sizeText() const
{
    return ByteCountFormatter::fileStyle(m_inputs.cacheSizeBytes, m_inputs.language);
}

QString SettingsCachePageState::capTitle() const { return text("缓存空间上限", "Cache Cap Limit"); }

QString SettingsCachePageState::capText() const
{
    return QString::number(m_draggedCap.value_or(m_inputs.cacheCapGB)) + QStringLiteral(" GB");
}

int SettingsCachePageState::sliderValue() const
{
    // The slider cannot stand beyond its ends: a stored cap of 50 puts it at 20, while capText()
    // still says 50 GB.
    return std::clamp(m_draggedCap.value_or(m_inputs.cacheCapGB), minimumCapGB, maximumCapGB);
}

QString SettingsCachePageState::cleanTitle() const { return text("立即清理缓存", "Clean Expired Cache"); }
QString SettingsCachePageState::cleanCaption() const
{
    return text("安全释放本地过期索引缓存，不影响远端备份快照", "Safely clears local index cache without affecting remote backups");
}
QString SettingsCachePageState::cleanButtonText() const { return text("清理…", "Clean…"); }

int SettingsCachePageState::capFromSlider(double value)
{
    // The fraction is cut off, as the slider's steps are whole.
    return std::clamp(int(value), minimumCapGB, maximumCapGB);
}

void SettingsCachePageState::sliderMoved(double value)
{
    const int cap = capFromSlider(value);
    // An empty m_draggedCap equals no number, so the first move of a drag gets through; later, 7.2
    // after 7.0 is still 7 and signals nothing.
    if (m_draggedCap == cap)
        return;
    m_draggedCap = cap;
    emit changed();
}

void SettingsCachePageState::sliderReleased(double value)
{
    const int cap = capFromSlider(value);
    // The drag ends before the action runs, so anything that reads the page during the call sees
    // the stored cap again.
    m_draggedCap.reset();
    if (m_actions.updateCacheCapGB && cap != m_inputs.cacheCapGB)
        m_actions.updateCacheCapGB(cap);
    emit changed();
}

void SettingsCachePageState::clean()
{
    if (m_actions.purgeCache)
        m_actions.purgeCache();
}

} // namespace halvet
