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
    // The SHA-256 recorded beside the executable when restic was installed; absent without one.
    std::optional<QString> recordedSHA256;

    bool operator==(const EngineBinaryInfo &) const = default;

    // Whether the executable is still the one installed: its SHA-256 against the recorded one.
    // nullopt when nothing was recorded, so there is nothing to compare with.
    std::optional<bool> matchesRecordedSHA256() const
    {
        if (!recordedSHA256)
            return std::nullopt;
        return sha256 == *recordedSHA256;
    }

    // The version of the details that were read, "unknown" without any: a report or a label
    // never names a version restic might not be.
    static QString versionText(const std::optional<EngineBinaryInfo> &info)
    {
        return info && !info->version.isEmpty() ? info->version : QStringLiteral("unknown");
    }
};

} // namespace halvet
