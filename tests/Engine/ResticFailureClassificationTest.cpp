#include "Engine/ResticExitErrorPayload.h"
#include "Engine/ResticFailureClassification.h"
#include "Engine/ResticJSONReadError.h"
#include "Security/SecretRedactor.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

namespace halvet {
namespace {

const QString mask = QString::fromUtf8("••••••••");

// restic 0.18's own exit-error lines.
const char *wrongPasswordLine = R"({"message_type":"exit_error","code":12,"message":"Fatal: wrong password or no key found"})";
const char *missingRepositoryLine =
    R"({"message_type":"exit_error","code":10,"message":"Fatal: repository does not exist: unable to open config file: stat /r/config: no such file or directory\nIs there a repository at the following location?\n/r"})";
const char *lockedLine =
    R"({"message_type":"exit_error","code":11,"message":"unable to create lock in backend: repository is already locked by PID 14344 on vm by root (UID 0, GID 0)\nlock was created at 2026-01-01 (3.02s ago)\nstorage ID d3ffa399"})";
const QString lockedMessage = QStringLiteral(
    "unable to create lock in backend: repository is already locked by PID 14344 on vm by root (UID 0, GID 0)\n"
    "lock was created at 2026-01-01 (3.02s ago)\nstorage ID d3ffa399");

struct ClassificationCase
{
    const char *name;
    qint32 exitCode;
    QString stderr;
    QString stdout;
    std::optional<QString> repositoryPath;
    QStringList secrets;
    ResticEngineError expected;
};

TEST(ResticFailureClassificationTest, ClassifiesExitStatusesRecordsAndPhrases)
{
    const QString repo = QStringLiteral("/srv/repo");
    const ClassificationCase cases[] = {
        {"status 12 with restic's record", 12, wrongPasswordLine, "", repo, {}, ResticEngineError::wrongPassword()},
        {"wrong password phrase in any case", 1, "Fatal: WRONG Password", "", repo, {}, ResticEngineError::wrongPassword()},
        {"no key found phrase", 1, "fatal: No Key Found for this repo", "", repo, {}, ResticEngineError::wrongPassword()},
        {"record code 12 wins over status 1", 1, R"({"code":12,"message":"whatever"})", "", repo, {}, ResticEngineError::wrongPassword()},
        {"status 11 with restic's record", 11, lockedLine, "", repo, {}, ResticEngineError::repositoryLocked(repo, lockedMessage)},
        {"record code 11 on status 1", 1, QStringLiteral("noise\n{\"message_type\":\"exit_error\",\"code\":11,\"message\":\"held\"}"), "", repo, {},
         ResticEngineError::repositoryLocked(repo, "held")},
        {"lock phrase in plain text", 1, "Fatal: unable to create lock in backend", "", std::nullopt, {},
         ResticEngineError::repositoryLocked("", "Fatal: unable to create lock in backend")},
        {"init on an existing repository", 1, R"({"message_type":"exit_error","code":1,"message":"Fatal: create repository at /srv/repo failed: config file already exists"})",
         "", repo, {}, ResticEngineError::repositoryAlreadyInitialized(repo)},
        {"already initialized phrase", 1, "repository master key and config ALREADY initialized", "", repo, {},
         ResticEngineError::repositoryAlreadyInitialized(repo)},
        {"status 10 with restic's record", 10, missingRepositoryLine, "", repo, {}, ResticEngineError::repositoryNotFound(repo)},
        {"status 10 without output or address", 10, "", "", std::nullopt, {}, ResticEngineError::repositoryNotFound("")},
        {"location question phrase", 1, "Is there a repository at the following location?", "", repo, {},
         ResticEngineError::repositoryNotFound(repo)},
        {"record without code takes the status", 10, R"({"message":"odd"})", "", repo, {}, ResticEngineError::repositoryNotFound(repo)},
        {"nothing at all", 3, "", "", repo, {}, ResticEngineError::commandFailed(3, "Unknown error")},
        {"blank output", 3, " \n\t", "\r\n", repo, {}, ResticEngineError::commandFailed(3, "Unknown error")},
        {"record with an unknown code keeps the process status", 1, R"({"code":42,"message":"Fatal: boom"})", "", repo, {},
         ResticEngineError::commandFailed(1, "Fatal: boom")},
        {"status 0 not allowed", 0, "", "", repo, {}, ResticEngineError::commandFailed(0, "Unknown error")},
        {"status of a killed child", 137, "", "", repo, {}, ResticEngineError::commandFailed(137, "Unknown error")},
        {"standard error, then standard output", 1, "  err line \n", "\nout line\n", repo, {},
         ResticEngineError::commandFailed(1, "err line\nout line")},
        {"a record on standard output wins over one on standard error", 1, R"({"code":1,"message":"from stderr"})",
         R"({"code":1,"message":"from stdout"})", repo, {}, ResticEngineError::commandFailed(1, "from stdout")},
        {"the later record wins", 1, QStringLiteral("{\"message\":\"first\"}\r\n{\"message\":\"second\"}"), "", repo, {},
         ResticEngineError::commandFailed(1, "second")},
        {"a record with an empty message is passed over", 1, QStringLiteral("{\"message\":\"earlier\"}\n{\"code\":12,\"message\":\"\"}"), "",
         repo, {}, ResticEngineError::commandFailed(1, "earlier")},
        {"no usable record: the whole output is the message", 1, QStringLiteral("plain\n{\"code\":12,\"message\":null}"), "", repo, {},
         ResticEngineError::commandFailed(1, "plain\n{\"code\":12,\"message\":null}")},
        {"a record with a code of another type is passed over", 1, R"({"code":"12","message":"text code"})", "", repo, {},
         ResticEngineError::commandFailed(1, R"({"code":"12","message":"text code"})")},
        {"records between other line breaks", 1, QStringLiteral("a\u2028{\"message\":\"sep\"}\u2029\x0b"), "", repo, {},
         ResticEngineError::commandFailed(1, "sep")},
        {"a known secret in plain output is masked", 1, "ssh: password Sup3rSecret rejected", "", repo, {"Sup3rSecret"},
         ResticEngineError::commandFailed(1, "ssh: password " + mask + " rejected")},
        {"a known secret inside a record is masked", 1, R"({"code":1,"message":"Fatal: key Sup3rSecret bad"})", "", repo,
         {"Sup3rSecret"}, ResticEngineError::commandFailed(1, "Fatal: key " + mask + " bad")},
        {"a locked message is masked too", 11, "unable to create lock: held by Sup3rSecret", "", repo, {"Sup3rSecret"},
         ResticEngineError::repositoryLocked(repo, "unable to create lock: held by " + mask)},
    };
    for (const ClassificationCase &testCase : cases) {
        const ResticEngineError error = ResticFailureClassification::classifyFailure(
            testCase.exitCode, testCase.stderr, testCase.stdout, testCase.repositoryPath, testCase.secrets);
        EXPECT_EQ(error, testCase.expected) << testCase.name << ": got \"" << error.description().toStdString() << "\"";
    }
}

TEST(ResticFailureClassificationTest, SecretShapedTextIsMaskedWithoutKnownSecrets)
{
    const ResticEngineError error = ResticFailureClassification::classifyFailure(
        1, "Fatal: s3 failed with RESTIC_PASSWORD=hunter22", "", std::nullopt, {});
    EXPECT_FALSE(error.message().contains("hunter22")) << error.message().toStdString();
    EXPECT_EQ(error.message(), SecretRedactor::redactPatterns("Fatal: s3 failed with RESTIC_PASSWORD=hunter22", {}));
}

TEST(ResticExitErrorPayloadTest, ReadsOptionalFieldsAndRejectsOtherTypes)
{
    const auto read = [](const char *json) {
        return ResticExitErrorPayload::fromJson(QJsonDocument::fromJson(json).object());
    };
    EXPECT_EQ(read(wrongPasswordLine),
              (ResticExitErrorPayload{"exit_error", 12, "Fatal: wrong password or no key found"}));
    EXPECT_EQ(read(R"({"code":null,"other":[1]})"), (ResticExitErrorPayload{}));
    EXPECT_THROW(read(R"({"code":"12"})"), ResticJSONReadError);
    EXPECT_THROW(read(R"({"code":1.5})"), ResticJSONReadError);
    EXPECT_THROW(read(R"({"message":7})"), ResticJSONReadError);

    const ResticExitErrorPayload partial{std::nullopt, 3, std::nullopt};
    EXPECT_EQ(QJsonDocument(partial.toJson()).toJson(QJsonDocument::Compact), QByteArray(R"({"code":3})"));
}

} // namespace
} // namespace halvet
