#pragma once

#include "Localization/AppLanguage.h"
#include "Localization/HelpTopic.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace halvet {

// The rules of the "?" button beside a title: its topic's texts in the language the setting
// "halvet.appLanguage" names (read afresh for every text, so a change of the setting re-labels
// the button and an open popover at once) and whether its popover is shown.
class HelpPopoverButtonState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The topic's raw key, such as "master_key".
    Q_PROPERTY(QString topic READ topic WRITE setTopic NOTIFY topicChanged)
    Q_PROPERTY(QString tooltip READ title NOTIFY textsChanged)
    Q_PROPERTY(QString title READ title NOTIFY textsChanged)
    Q_PROPERTY(QString body READ body NOTIFY textsChanged)
    Q_PROPERTY(QString technicalNote READ technicalNote NOTIFY textsChanged)
    Q_PROPERTY(bool presented READ isPresented WRITE setPresented NOTIFY presentedChanged)

public:
    static QString languageSettingsKey() { return QStringLiteral("halvet.appLanguage"); }
    // The language a stored setting names: "zh-Hans" and "en" their own, anything else the system's.
    static AppLanguage languageFromSetting(const QString &raw);

    explicit HelpPopoverButtonState(QObject *parent = nullptr);

    QString topic() const;
    void setTopic(const QString &raw);

    QString title() const;
    QString body() const;
    QString technicalNote() const;

    bool isPresented() const { return m_presented; }
    void setPresented(bool presented);

    Q_INVOKABLE void toggle() { setPresented(!m_presented); }
    Q_INVOKABLE void dismiss() { setPresented(false); }

signals:
    void topicChanged();
    void textsChanged();
    void presentedChanged();

private:
    AppLanguage language() const;

    std::optional<HelpTopic> m_topic;
    QString m_topicRaw;
    bool m_presented = false;
};

} // namespace halvet
