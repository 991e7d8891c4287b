#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace halvet {

// Facts about the restic executable, as BackupEngine::binaryInfo() gathers them.
struct EngineBinaryInfo
{
    QString executableURL;
    QString version;
    std::optional<QString> goVersion;
    QString sha256;
    QStringList architectures;
    qint64 fileSizeBytes = 0;
    QString license;
    QString cryptoSuite;
    QString transportSecurity;
    QUrl sourceURL;

    bool operator==(const EngineBinaryInfo &) const = default;

    // The version of the details that were read, "unknown" without any: a report or a label
    // never names a version restic might not be.
    static QString versionText(const std::optional<EngineBinaryInfo> &info)
    {
        return info && !info->version.isEmpty() ? info->version : QStringLiteral("unknown");
    }
};

} // namespace halvet
