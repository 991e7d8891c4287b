/*
 * Holds the state of one sheet that shows either the notices or the config audit, with m_kind
 * choosing which source text() reads. The show methods switch the kind and signal the change;
 * copying goes through text() again, so it takes the text of the current kind.
 */
#include "SettingsTextSheetState.h"

namespace halvet {

SettingsTextSheetState::SettingsTextSheetState(QObject *parent)
    : QObject(parent)
{
}

void SettingsTextSheetState::showLicenseLoading()
{
    m_kind = Kind::openSourceLicense;
    m_isLoading = true;
    // Drops the reader of an earlier showing, so no old notices are held while new ones load.
    m_noticesText = {};
    emit changed();
}

void SettingsTextSheetState::showLicense(std::function<QString()> noticesText)
{
    m_kind = Kind::openSourceLicense;
    m_isLoading = false;
    m_noticesText = std::move(noticesText);
    emit changed();
}

void SettingsTextSheetState::showAudit(const QString &json)
{
    m_kind = Kind::configAudit;
    // The audit may replace a licence sheet that is still loading; without this reset canCopy()
    // would stay false for a text that is already there.
    m_isLoading = false;
    m_auditJSON = json;
    emit changed();
}

void SettingsTextSheetState::setLanguage(AppLanguage language)
{
    if (m_language == language)
        return;
    m_language = language;
    emit changed();
}

QString SettingsTextSheetState::title() const
{
    if (m_kind == Kind::configAudit)
        return localizedText("本地配置零密钥审计 (profiles.json)", "Zero-Secret Config Audit (profiles.json)");
    return localizedText("开源组件许可证与版权声明", "Open Source Licenses & Notices");
}

QString SettingsTextSheetState::text() const
{
    if (m_kind == Kind::configAudit)
        return m_auditJSON;
    if (m_isLoading)
        return localizedText("正在读取许可证与版权声明…", "Loading licenses and notices…");
    return m_noticesText ? m_noticesText() : QString();
}

QString SettingsTextSheetState::copyText() const
{
    return m_kind == Kind::configAudit ? localizedText("复制 JSON", "Copy JSON") : localizedText("复制全文", "Copy Text");
}

QString SettingsTextSheetState::closeText() const
{
    return localizedText("关闭", "Close");
}

void SettingsTextSheetState::copy()
{
    // While loading, text() is a progress message, which must not reach the clipboard.
    if (canCopy() && m_actions.copyToClipboard)
        m_actions.copyToClipboard(text());
}

void SettingsTextSheetState::close()
{
    if (m_actions.close)
        m_actions.close();
}

} // namespace halvet
