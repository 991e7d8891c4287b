/*
 * Turns the last reading of restic, the language and the theme into the texts, colour and rows of
 * the about page. setInputs() replaces the whole input and emits one changed(), after which the
 * getters derive their values again; nothing derived is stored. In the engine block a reading
 * error takes precedence over any details still present in the inputs. User actions go out through
 * the callbacks of Actions, and one that is not set makes its button do nothing.
 */
#include "SettingsAboutPageState.h"

#include "Views/Style/Theme.h"

#include <QSysInfo>
#include <QVariantMap>

namespace halvet {

SettingsAboutPageState::SettingsAboutPageState(QObject *parent)
    : QObject(parent)
{
    // checksumColor() takes its red or green from the theme, so a change of theme must make the
    // view read it again even when the inputs stay the same.
    connect(Theme::shared(), &Theme::colorsChanged, this, &SettingsAboutPageState::changed);
}

void SettingsAboutPageState::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    emit changed();
}

QString SettingsAboutPageState::applicationVersion()
{
#ifdef HALVET_VERSION
    // The macro must expand to a quoted string, since QStringLiteral accepts literals alone.
    return QStringLiteral(HALVET_VERSION);
#else
    return QStringLiteral("0.1.0");
#endif
}

QString SettingsAboutPageState::buildArchitecture()
{
    // This is fixed when Qt is compiled, unlike the processor found at run time, so the badge can
    // be a constant property.
    return QSysInfo::buildCpuArchitecture();
}

QUrl SettingsAboutPageState::resticWebsiteURL()
{
    return QUrl(QStringLiteral("https://restic.net"));
}

QUrl SettingsAboutPageState::resticSourceURL()
{
    return QUrl(QStringLiteral("https://github.com/restic/restic"));
}

QString SettingsAboutPageState::applicationGroupTitle() const
{
    return text("应用与内嵌引擎", "Application & Embedded Engine");
}

QString SettingsAboutPageState::acknowledgmentsGroupTitle() const
{
    return text("开源致谢与诊断支持", "Acknowledgments & Diagnostics");
}

QString SettingsAboutPageState::versionBadge() const
{
    // For version 0.1.0 built for x86_64 this reads "v0.1.0 · x86_64".
    return QLatin1Char('v') + applicationVersion() + QStringLiteral(" · ") + buildArchitecture();
}

QString SettingsAboutPageState::websiteText() const { return text("官方网站 ↗", "Website ↗"); }
QString SettingsAboutPageState::checkUpdatesText() const { return text("检查更新…", "Check Updates…"); }

QString SettingsAboutPageState::tagline() const
{
    return text("基于开源 restic 引擎的原生 Linux 加密备份工具",
                "Native Linux encrypted backup client powered by open-source restic");
}

// Three outcomes: the bare name after a failure, an empty line before any reading, and otherwise
// the version followed by the licence.
QString SettingsAboutPageState::resticLine() const
{
    // After a failed reading the version is not known.
    if (m_inputs.verificationError)
        return QStringLiteral("restic");
    if (!m_inputs.binaryInfo)
        return {};
    return QStringLiteral("restic v") + m_inputs.binaryInfo->version + QStringLiteral(" · ") + m_inputs.binaryInfo->license;
}

QString SettingsAboutPageState::resticWebsiteText() const
{
    return resticWebsiteURL().host() + QStringLiteral(" ↗");
}

QString SettingsAboutPageState::verifyText() const { return text("完整性自检", "Verify Binary"); }

QString SettingsAboutPageState::sha256Line() const
{
    // The error is tested too because the inputs may carry both; a fingerprint from an earlier
    // reading must not stand beside a failure. An empty result also hides the line through
    // showsSha256Line().
    if (m_inputs.verificationError || !m_inputs.binaryInfo)
        return {};
    return QStringLiteral("SHA-256: ") + m_inputs.binaryInfo->sha256;
}

bool SettingsAboutPageState::showsVerify() const
{
    // A failed reading may be tried again.
    return m_inputs.verificationError || (m_inputs.binaryInfo && m_inputs.binaryInfo->recordedSHA256);
}

QString SettingsAboutPageState::checksumLine() const
{
    if (m_inputs.verificationError)
        return text("✗ 校验失败：", "✗ Verification failed: ") + *m_inputs.verificationError;
    const std::optional<bool> matches =
        m_inputs.binaryInfo ? m_inputs.binaryInfo->matchesRecordedSHA256() : std::nullopt;
    // This tests whether there was anything to compare, not the outcome: a mismatch is a present
    // value of false and goes on to the last return.
    if (!matches)
        return {};
    if (*matches)
        return text("✓ 与安装时记录的校验和一致", "✓ Matches the checksum recorded at installation");
    // Reading the recorded checksum here relies on a comparison result existing only when a
    // checksum was recorded.
    return text("✗ 与安装时记录的校验和不一致：", "✗ Differs from the checksum recorded at installation: ")
        + *m_inputs.binaryInfo->recordedSHA256;
}

QColor SettingsAboutPageState::checksumColor() const
{
    // Comparing the optional with false is deliberate: an absent result is not equal to false, so
    // a missing record does not count as a difference. A plain negation would test presence
    // instead.
    const bool differs = m_inputs.binaryInfo && m_inputs.binaryInfo->matchesRecordedSHA256() == false;
    return differs || m_inputs.verificationError ? Theme::shared()->red() : Theme::shared()->green();
}

QVariantList SettingsAboutPageState::rows() const
{
    // The sheet value is an identifier that the view hands back to openSheet(), so it stays
    // untranslated while the other three follow the language.
    const auto row = [](const QString &title, const QString &subtitle, const QString &button, const char *sheet) {
        return QVariantMap{{QStringLiteral("title"), title},
                           {QStringLiteral("subtitle"), subtitle},
                           {QStringLiteral("button"), button},
                           {QStringLiteral("sheet"), QLatin1String(sheet)}};
    };
    return {
        row(text("开源致谢与 BSD-2-Clause 声明", "Open-Source Acknowledgments & License"),
            text("感谢 restic 作者与社区；Halvet 是独立的 restic 桌面客户端",
                 "Thanks to restic's author & community · an independent client"),
            text("查看开源许可证…", "View License…"), "openSourceLicense"),
        row(text("运行与备份错误诊断日志", "Activity & Backup Error Logs"),
            text("本地保留 10 MB 脱敏记录，包含跳过警告与连接异常以便排查",
                 "Rolling 10 MB redacted log on disk with warnings and errors"),
            text("导出脱敏日志…", "Export Logs…"), "diagnosticLogs"),
        row(text("本地配置零密钥审计", "Zero-Secret Local Config Audit"),
            text("验证 profiles.json 不含明文密钥（全部凭证已存入密钥环）",
                 "Confirm profiles.json stores zero secrets (all isolated in the keyring)"),
            text("查看脱敏配置…", "Inspect Config…"), "configAudit"),
    };
}

void SettingsAboutPageState::open(const QUrl &url)
{
    // Calling an empty std::function throws, so the callback is tested before use here and in the
    // two methods below.
    if (url.isValid() && m_actions.openURL)
        m_actions.openURL(url);
}

void SettingsAboutPageState::openWebsite() { open(officialWebsiteURL(m_inputs.language)); }
void SettingsAboutPageState::openResticWebsite() { open(resticWebsiteURL()); }
void SettingsAboutPageState::openResticSource() { open(resticSourceURL()); }

void SettingsAboutPageState::verifyBinary()
{
    // The view can invoke this at any time, so the condition that shows the button is checked
    // again before acting.
    if (showsVerify() && m_actions.verifyBinary)
        m_actions.verifyBinary();
}

void SettingsAboutPageState::openSheet(const QString &raw)
{
    if (m_actions.openSheet)
        m_actions.openSheet(raw);
}

} // namespace halvet
