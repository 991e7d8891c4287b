#pragma once

#include "Engine/EngineBinaryInfo.h"
#include "Localization/AppLanguage.h"
#include "Localization/LocalizedText.h"

#include <QColor>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace halvet {

// The rules of the settings window's about page: the application's name, version and the
// architecture it was built for, the update check, the restic executable it drives (version,
// fingerprint, and whether that fingerprint is still the one recorded when restic was installed)
// with a verify action offered only when there is such a record to compare with, and the rows
// that open the licence, log and configuration-audit sheets. It states only what the last reading
// of restic and its file found: no cryptography or transport claim, and after a failed reading
// the failure, not the details an earlier one found.
class SettingsAboutPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings window gives the about page its state.")

    Q_PROPERTY(QString applicationGroupTitle READ applicationGroupTitle NOTIFY changed)
    Q_PROPERTY(QString acknowledgmentsGroupTitle READ acknowledgmentsGroupTitle NOTIFY changed)
    Q_PROPERTY(QString productName READ productName CONSTANT)
    Q_PROPERTY(QString versionBadge READ versionBadge CONSTANT)
    Q_PROPERTY(QString websiteText READ websiteText NOTIFY changed)
    Q_PROPERTY(bool showsCheckUpdates READ showsCheckUpdates NOTIFY changed)
    Q_PROPERTY(QString checkUpdatesText READ checkUpdatesText NOTIFY changed)
    Q_PROPERTY(QString tagline READ tagline NOTIFY changed)

    // Whether the engine block shows: details were read, or the last reading failed.
    Q_PROPERTY(bool hasBinaryInfo READ hasBinaryInfo NOTIFY changed)
    Q_PROPERTY(QString resticLine READ resticLine NOTIFY changed)
    Q_PROPERTY(QString resticWebsiteText READ resticWebsiteText CONSTANT)
    Q_PROPERTY(QString resticSourceText READ resticSourceText CONSTANT)
    Q_PROPERTY(bool showsVerify READ showsVerify NOTIFY changed)
    Q_PROPERTY(QString verifyText READ verifyText NOTIFY changed)
    Q_PROPERTY(QString sha256Line READ sha256Line NOTIFY changed)
    Q_PROPERTY(bool showsSha256Line READ showsSha256Line NOTIFY changed)
    // Empty when nothing was recorded at installation and the last reading did not fail.
    Q_PROPERTY(QString checksumLine READ checksumLine NOTIFY changed)
    Q_PROPERTY(bool showsChecksumLine READ showsChecksumLine NOTIFY changed)
    Q_PROPERTY(QColor checksumColor READ checksumColor NOTIFY changed)

    // One map per row: title, subtitle, button, sheet (the raw value of the sheet it opens).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    struct Inputs
    {
        AppLanguage language = AppLanguage::en;
        std::optional<EngineBinaryInfo> binaryInfo;
        bool hasSoftwareUpdater = false;
        // Why the last reading of restic failed; absent after one that worked.
        std::optional<QString> verificationError;

        bool operator==(const Inputs &) const = default;
    };
    struct Actions
    {
        std::function<void(const QUrl &)> openURL;
        std::function<void()> verifyBinary;
        std::function<void(const QString &)> openSheet;
    };

    // The application's version, "0.1.0" when the build names none.
    static QString applicationVersion();
    // The processor architecture this build runs on ("x86_64", "arm64", …).
    static QString buildArchitecture();
    static QUrl resticWebsiteURL();
    static QUrl resticSourceURL();

    explicit SettingsAboutPageState(QObject *parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    void setActions(Actions actions) { m_actions = std::move(actions); }

    QString applicationGroupTitle() const;
    QString acknowledgmentsGroupTitle() const;
    QString productName() const { return QStringLiteral("Halvet"); }
    QString versionBadge() const;
    QString websiteText() const;
    bool showsCheckUpdates() const { return m_inputs.hasSoftwareUpdater; }
    QString checkUpdatesText() const;
    QString tagline() const;
    bool hasBinaryInfo() const { return m_inputs.binaryInfo.has_value() || m_inputs.verificationError.has_value(); }
    QString resticLine() const;
    QString resticWebsiteText() const;
    QString resticSourceText() const { return QStringLiteral("GitHub ↗"); }
    bool showsVerify() const;
    QString verifyText() const;
    QString sha256Line() const;
    bool showsSha256Line() const { return !sha256Line().isEmpty(); }
    QString checksumLine() const;
    bool showsChecksumLine() const { return !checksumLine().isEmpty(); }
    QColor checksumColor() const;
    QVariantList rows() const;

    Q_INVOKABLE void openWebsite();
    Q_INVOKABLE void openResticWebsite();
    Q_INVOKABLE void openResticSource();
    Q_INVOKABLE void verifyBinary();
    Q_INVOKABLE void openSheet(const QString &raw);

signals:
    void changed();

private:
    LocalizedText text{[this] { return m_inputs.language; }};
    void open(const QUrl &url);

    Inputs m_inputs;
    Actions m_actions;
};

} // namespace halvet
