/*
 * Tracks one connection test at a time and turns the outcome of its probe into a result line.
 * begin() hands out a generation and a stop token; the token goes to probe(), and the generation
 * comes back to finish() with the outcome. stop() advances the generation, so an outcome that
 * arrives after it is refused. A finished outcome is kept with the values it was tested on, apart
 * from the result line, so it can still be asked for after clearMessage().
 */
#include "LocationConnectionTest.h"

#include "ViewModels/LocationOperations.h"

#include "Engine/ResticEngineError.h"
#include "Security/SecretRedactor.h"

namespace halvet {

namespace {

QString cancelledMessage(AppLanguage language)
{
    return localized(language, QStringLiteral("已取消连接测试"), QStringLiteral("Connection test cancelled"));
}

} // namespace

bool LocationConnectionTest::clearMessage()
{
    if (!m_message)
        return false;
    m_message.reset();
    return true;
}

std::optional<LocationConnectionTest::Subject> LocationConnectionTest::subjectOf(const ProviderFormDraft &draft,
                                                                                 const QString &key)
{
    std::optional<RepositoryBackend> backend = draft.backendAsTyped();
    if (!backend)
        return std::nullopt;
    return Subject{std::move(*backend), draft.buildSecrets(key.isEmpty() ? placeholderPassword() : key)};
}

std::optional<ConnectionProbeResult> LocationConnectionTest::resultFor(const std::optional<Subject> &subject) const
{
    const std::optional<Outcome> outcome = outcomeFor(subject);
    // A failed test has an outcome but no result, so this gives nothing where outcomeFor() still
    // answers.
    return outcome ? outcome->result : std::nullopt;
}

std::optional<LocationConnectionTest::Outcome> LocationConnectionTest::outcomeFor(const std::optional<Subject> &subject) const
{
    // Subjects compare by backend and secrets, so another key alone is enough to find no outcome
    // here.
    if (!subject || !m_lastFinished || m_lastFinished->first != *subject || m_lastFinished->second.cancelled)
        return std::nullopt;
    return m_lastFinished->second;
}

std::pair<quint64, std::stop_token> LocationConnectionTest::begin(Subject subject)
{
    // Comes first: it asks the old stop source to stop before that source is replaced below, and
    // it advances the generation that is returned.
    stop();
    m_lastFinished.reset();
    // A stop source stays stopped once asked, so without a fresh one the new probe would get a
    // token that is already stopped.
    m_stop = std::stop_source();
    m_isTesting = true;
    m_subject = std::move(subject);
    return {m_generation, m_stop.get_token()};
}

void LocationConnectionTest::stop()
{
    // The probe may still end after the stop request; with the number moved on, finish() turns its
    // outcome away.
    ++m_generation;
    m_stop.request_stop();
    m_isTesting = false;
    m_subject.reset();
}

bool LocationConnectionTest::stopUnlessTesting(const std::optional<Subject> &current)
{
    if (!m_isTesting || (current && m_subject == *current))
        return false;
    stop();
    return true;
}

bool LocationConnectionTest::cancel(AppLanguage language)
{
    if (!m_isTesting)
        return false;
    stop();
    // The line is written here because finish() will refuse the stopped probe's outcome, its
    // generation being out of date.
    m_success = false;
    m_message = cancelledMessage(language);
    return true;
}

bool LocationConnectionTest::finish(quint64 generation, const Outcome &outcome, AppLanguage language,
                                    const VerdictOfResult &verdict)
{
    if (generation != m_generation)
        return false;
    // Kept for a failed or cancelled outcome as well; outcomeFor() leaves out the cancelled one.
    if (m_subject)
        m_lastFinished = {*m_subject, outcome};
    m_isTesting = false;
    m_success = false;
    // The order matters: probe() fills `failure` for every error it catches, also beside
    // `cancelled` or `serverAnswer`, so the more specific cases are asked first.
    if (outcome.cancelled) {
        m_message = cancelledMessage(language);
    } else if (outcome.serverAnswer) {
        m_message = ResticEngineError::serverAnswerText(*outcome.serverAnswer, language);
    } else if (outcome.failure) {
        m_message = outcome.failure;
    } else if (outcome.result) {
        const Verdict result = verdict(*outcome.result);
        m_success = result.success;
        m_message = result.message;
    }
    return true;
}

LocationConnectionTest::Verdict LocationConnectionTest::bucketMissingVerdict(const QString &bucket, bool creating,
                                                                            AppLanguage language)
{
    if (creating)
        return {true, localized(language, QStringLiteral("✓ 存储已连通；创建时将新建存储桶「") + bucket + QStringLiteral("」"),
                                QStringLiteral("✓ Reachable; Create will make the bucket '") + bucket + QLatin1Char('\''))};
    return {false, localized(language, QStringLiteral("存储桶「") + bucket + QStringLiteral("」不存在"),
                             QStringLiteral("The bucket '") + bucket + QStringLiteral("' does not exist"))};
}

AsyncTask<LocationConnectionTest::Outcome> LocationConnectionTest::probe(QPointer<LocationOperations> locations,
                                                                         RepositoryBackend backend,
                                                                         RepositorySecrets secrets,
                                                                         std::stop_token cancel)
{
    // Taken before the secrets are moved into the call below, since the handlers still need the
    // values to mask them in an error's text.
    const QStringList sensitive = secrets.sensitiveValues();
    Outcome outcome;
    try {
        outcome.result = co_await locations->probeConnection(std::move(backend), std::move(secrets), std::move(cancel));
    } catch (const ResticEngineError &error) {
        // A cancelled probe arrives as an exception too. The kind is turned into flags here, so
        // the awaiting caller gets an Outcome to pass to finish() instead of an exception.
        outcome.cancelled = error.kind() == ResticEngineError::Kind::cancelled;
        outcome.noRepository = error.kind() == ResticEngineError::Kind::repositoryNotFound;
        outcome.credentialsRefused = error.kind() == ResticEngineError::Kind::credentialsRefused;
        outcome.failure = SecretRedactor::redactPatterns(QString::fromUtf8(error.what()), sensitive);
        // Kept apart from `failure`, so that finish() can put the server's own words into a
        // sentence in the language given to it.
        if (error.kind() == ResticEngineError::Kind::serverAnswered)
            outcome.serverAnswer = SecretRedactor::redactPatterns(error.message(), sensitive);
    } catch (const std::exception &error) {
        outcome.failure = SecretRedactor::redactPatterns(QString::fromUtf8(error.what()), sensitive);
    }
    co_return outcome;
}

} // namespace halvet
