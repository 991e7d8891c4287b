/*
 * Looks up the texts of a help button from its topic and its window's locale, and keeps whether
 * the popover is open. Texts are not stored but fetched on each read, so textsChanged after a new
 * topic or locale is enough to renew them.
 */
#include "HelpPopoverButtonState.h"

namespace halvet {

AppLanguage HelpPopoverButtonState::languageOfLocale(const QString &localeName)
{
    return localeName.startsWith(QLatin1String("zh")) ? AppLanguage::zhHans : AppLanguage::en;
}

HelpPopoverButtonState::HelpPopoverButtonState(QObject *parent)
    : QObject(parent)
{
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
    // An unknown key is kept as the topic, but its texts are then empty and no technical note is
    // shown.
    if (!m_topic)
        qWarning("No help topic named \"%s\"", qPrintable(raw));
    emit topicChanged();
    emit textsChanged();
}

void HelpPopoverButtonState::setLocaleName(const QString &name)
{
    if (name == m_localeName)
        return;
    m_localeName = name;
    emit textsChanged();
}

QString HelpPopoverButtonState::title() const
{
    // The namespace is needed: inside the class, plain title would name this member and not the
    // free function.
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
