#pragma once

#include "Localization/AppLanguage.h"
#include "Localization/LocalizedText.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace halvet {

// The two read-only text sheets of the settings window: the open-source notices and the
// secret-free audit of the workspace file. Each shows one text, copies it and closes.
class SettingsTextSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings window gives its text sheets a state.")

    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString copyText READ copyText NOTIFY changed)
    Q_PROPERTY(bool canCopy READ canCopy NOTIFY changed)
    Q_PROPERTY(QString closeText READ closeText NOTIFY changed)

public:
    enum class Kind { openSourceLicense, configAudit };

    struct Actions
    {
        std::function<void(const QString &)> copyToClipboard; // not marked as a secret
        std::function<void()> close;
    };

    explicit SettingsTextSheetState(QObject *parent = nullptr);

    // The licence sheet reads the notices again for each showing and each copy; the audit sheet
    // shows and copies the text it was given. Until the notices have been read the licence sheet
    // says that it is loading them and offers nothing to copy.
    void showLicenseLoading();
    void showLicense(std::function<QString()> noticesText);
    void showAudit(const QString &json);
    void setLanguage(AppLanguage language);
    void setActions(Actions actions) { m_actions = std::move(actions); }

    Kind kind() const { return m_kind; }
    bool isLoading() const { return m_isLoading; }
    QString title() const;
    QString text() const;
    QString copyText() const;
    bool canCopy() const { return !m_isLoading; }
    QString closeText() const;

    Q_INVOKABLE void copy();
    Q_INVOKABLE void close();

signals:
    void changed();

private:
    LocalizedText localizedText{[this] { return m_language; }};

    Kind m_kind = Kind::openSourceLicense;
    bool m_isLoading = false;
    AppLanguage m_language = AppLanguage::en;
    std::function<QString()> m_noticesText;
    QString m_auditJSON;
    Actions m_actions;
};

} // namespace halvet
