#pragma once

#include "ProviderFormDraft.h"
#include "ViewModels/AsyncTask.h"

#include "Engine/ConnectionProbeResult.h"
#include "Localization/AppLanguage.h"
#include "Storage/RepositoryBackend.h"
#include "Storage/RepositorySecrets.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

namespace halvet {

class LocationOperations;

// The connection test of the location sheets: one probe through the view model at a time, a
// Cancel that stops it (and its restic) at once, and only the newest test writing its verdict,
// so a stopped or replaced test never overwrites a later one.
class LocationConnectionTest
{
public:
    // How a probe ended. An error's text has every secret the probe was given masked.
    struct Outcome
    {
        std::optional<ConnectionProbeResult> result;
        std::optional<QString> failure;
        // The address answered, but holds no repository.
        bool noRepository = false;
        // The server refused the access key or the secret key.
        bool credentialsRefused = false;
        bool cancelled = false;
        // The server answered with a failure of its own: what it answered, told in the screen's
        // language (ResticEngineError::serverAnswerText).
        std::optional<QString> serverAnswer;
    };

    // What a sheet makes of a probe's result: whether it is good news, and the line that says it.
    struct Verdict
    {
        bool success = false;
        QString message;
    };
    using VerdictOfResult = std::function<Verdict(const ConnectionProbeResult &)>;
    // The verdict of an S3 bucket that does not exist: for a new repository the notice that
    // Create makes it, a success; for a repository to import or a location edited, that it
    // does not exist.
    static Verdict bucketMissingVerdict(const QString &bucket, bool creating, AppLanguage language);

    // What a test probes, as the form describes it.
    struct Subject
    {
        RepositoryBackend backend;
        RepositorySecrets secrets;

        bool operator==(const Subject &) const = default;
    };

    // The repository password of a test before a key is typed: restic asks for one to open a
    // repository. It is no secret, and shorter than any value that counts as one
    // (RepositorySecrets::sensitiveValues), so no message is ever masked for it.
    static QString placeholderPassword() { return QStringLiteral("x"); }
    // The location of `draft` with `key` as its repository password, or the placeholder while
    // no key is typed; nothing while the form holds values no location can be built of.
    static std::optional<Subject> subjectOf(const ProviderFormDraft &draft, const QString &key);

    bool isTesting() const { return m_isTesting; }
    // The result line of the last test (absent while none is shown) and whether it is a success.
    const std::optional<QString> &message() const { return m_message; }
    bool success() const { return m_success; }
    // What the last test that ended with a probe's result found, when it tested `subject`;
    // nothing when it tested other values, or the last test failed or was stopped. An edit that
    // removes the result line keeps it.
    std::optional<ConnectionProbeResult> resultFor(const std::optional<Subject> &subject) const;
    // How the last test ended, when it tested `subject`; nothing when it tested other values or
    // was stopped. An edit that removes the result line keeps it.
    std::optional<Outcome> outcomeFor(const std::optional<Subject> &subject) const;
    // Removes the result line; whether there was one.
    bool clearMessage();
    // Starts a test of `subject`, stopping one that runs: its generation and the token that
    // stops its probe.
    std::pair<quint64, std::stop_token> begin(Subject subject);
    // Stops the running test; its verdict will not be written.
    void stop();
    // The form now describes `current` (nothing: no location at all): a test of other values
    // stops, since its verdict would stand beside values it never tested; whether one stopped.
    bool stopUnlessTesting(const std::optional<Subject> &current);
    // The user's Cancel: the test stops and the line says so at once; whether one ran.
    bool cancel(AppLanguage language);
    // Ends the test of `generation` with its outcome, when it is still the newest test; whether
    // it was.
    bool finish(quint64 generation, const Outcome &outcome, AppLanguage language, const VerdictOfResult &verdict);

    // The probe itself; the operations must outlive the awaiting task's use of the result.
    static AsyncTask<Outcome> probe(QPointer<LocationOperations> locations, RepositoryBackend backend,
                                    RepositorySecrets secrets, std::stop_token cancel);

private:
    bool m_isTesting = false;
    std::optional<QString> m_message;
    bool m_success = false;
    quint64 m_generation = 0;
    std::stop_source m_stop;
    std::optional<Subject> m_subject;
    // The values the last finished test probed, and how it ended.
    std::optional<std::pair<Subject, Outcome>> m_lastFinished;
};

} // namespace halvet
