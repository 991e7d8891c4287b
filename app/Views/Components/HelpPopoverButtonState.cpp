#include "HelpPopoverButtonState.h"

#include "Platform/UserDefaults.h"

namespace halvet {

AppLanguage HelpPopoverButtonState::languageFromSetting(const QString &raw)
{
    return appLanguageFromRaw(raw).value_or(AppLanguage::system);
}

HelpPopoverButtonState::HelpPopoverButtonState(QObject *parent)
    : QObject(parent)
{
    connect(&UserDefaults::standard(), &UserDefaults::didChange, this, [this](const QString &key) {
        if (key == languageSettingsKey())
            emit textsChanged();
    });
}

QString HelpPopoverButtonState::topic() const
{
    return m_topicRaw;
}

void HelpPopoverButtonState::setTopic(const QString &raw)
{
    if (raw == m_topicRaw)
        return;
    m_topicRaw = raw;
    m_topic = helpTopicFromRaw(raw);
    if (!m_topic)
        qWarning("No help topic named \"%s\"", qPrintable(raw));
    emit topicChanged();
    emit textsChanged();
}

AppLanguage HelpPopoverButtonState::language() const
{
    return languageFromSetting(UserDefaults::standard().value(languageSettingsKey(), QStringLiteral("system")).toString());
}

QString HelpPopoverButtonState::title() const
{
    return m_topic ? halvet::title(*m_topic, language()) : QString();
}

QString HelpPopoverButtonState::body() const
{
    return m_topic ? halvet::body(*m_topic, language()) : QString();
}

QString HelpPopoverButtonState::technicalNote() const
{
    return m_topic ? halvet::technicalNote(*m_topic, language()) : QString();
}

void HelpPopoverButtonState::setPresented(bool presented)
{
    if (presented == m_presented)
        return;
    m_presented = presented;
    emit presentedChanged();
}

} // namespace halvet
