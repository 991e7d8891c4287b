#pragma once

#include "Localization/AppLanguage.h"
#include "Localization/HelpTopic.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace halvet {

// The rules of the "?" button beside a title: its topic's texts in the language of the locale its
// window shows (which follows the language setting, so a change of the setting re-labels the
// button and an open popover at once) and whether its popover is shown.
class HelpPopoverButtonState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The topic's raw key, such as "master_key".
    Q_PROPERTY(QString topic READ topic WRITE setTopic NOTIFY topicChanged)
    // The name of the window's locale: "zh_CN" (any "zh…") for Chinese, anything else English.
    Q_PROPERTY(QString localeName READ localeName WRITE setLocaleName NOTIFY textsChanged)
    Q_PROPERTY(QString tooltip READ title NOTIFY textsChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString body READ body NOTIFY textsChanged)
    Q_PROPERTY(QString technicalNote READ technicalNote NOTIFY textsChanged)
    // A topic without a technical note shows no box for it.
    Q_PROPERTY(bool showsTechnicalNote READ showsTechnicalNote NOTIFY textsChanged)
    Q_PROPERTY(bool presented READ isPresented WRITE setPresented NOTIFY presentedChanged)

public:
    // The language of a locale name: Chinese for a name that begins with "zh", else English.
    static AppLanguage languageOfLocale(const QString &localeName);

    explicit HelpPopoverButtonState(QObject *parent = nullptr);

    QString topic() const;
    void setTopic(const QString &raw);
    QString localeName() const { return m_localeName; }
    void setLocaleName(const QString &name);

    QString title() const;
    QString body() const;
    QString technicalNote() const;
    bool showsTechnicalNote() const { return !technicalNote().isEmpty(); }

    bool isPresented() const { return m_presented; }
    void setPresented(bool presented);

    Q_INVOKABLE void toggle() { setPresented(!m_presented); }
    Q_INVOKABLE void dismiss() { setPresented(false); }

signals:
    void topicChanged();
    void textsChanged();
    void presentedChanged();

private:
    AppLanguage language() const { return languageOfLocale(m_localeName); }

    std::optional<HelpTopic> m_topic;
    QString m_localeName = QStringLiteral("en_US");
    QString m_topicRaw;
    bool m_presented = false;
};

} // namespace halvet
