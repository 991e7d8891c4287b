#include "Security/SecretRedactor.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace halvet {
namespace {

const QString kMask = QStringLiteral("••••••••");

TEST(SecretRedactorTest, KnownSecretsAreMaskedLongestFirst)
{
    EXPECT_EQ(kMask.toUtf8().size(), 24);
    EXPECT_EQ(SecretRedactor::redact(QString(), {QStringLiteral("x")}), QString());
    EXPECT_EQ(SecretRedactor::redactPatterns(QString(), {QStringLiteral("x")}), QString());

    // "hunter" is the start of "hunter2-long": replacing it first would leave "2-long" behind.
    const QString text = QStringLiteral("pw=hunter2-long; old=hunter; again hunter2-long");
    EXPECT_EQ(SecretRedactor::redact(text, {QStringLiteral("hunter"), QStringLiteral("hunter2-long")}),
              QStringLiteral("pw=%1; old=%1; again %1").arg(kMask));
    EXPECT_EQ(SecretRedactor::redact(text, {QString()}), text);
    // Plain text, case-sensitive: no pattern characters, no case folding.
    EXPECT_EQ(SecretRedactor::redact(QStringLiteral("a.b*c A.B*C"), {QStringLiteral("a.b*c")}),
              kMask + QStringLiteral(" A.B*C"));
}

TEST(SecretRedactorTest, EachPatternRuleMasksItsShape)
{
    const QString key = QStringLiteral("HALV-") + QStringLiteral("ABCD-").repeated(12) + QStringLiteral("EFGH");
    struct Case
    {
        const char *name;
        QString input;
        QString expected;
    };
    const Case cases[] = {
        {"master key", QStringLiteral("key ") + key + QStringLiteral(" end"), QStringLiteral("key HALV-••••-REDACTED end")},
        {"master key in lower case", QStringLiteral("k=") + key.toLower(), QStringLiteral("k=HALV-••••-REDACTED")},
        {"key with the product name as prefix", QStringLiteral("HALVET-") + key.mid(5), QStringLiteral("HALV-••••-REDACTED")},
        {"shortest key shape, rest of the token", QStringLiteral("(HALV-7k2m-PQ9X-4tr8-tail)"), QStringLiteral("(HALV-••••-REDACTED)")},
        // Ordinary names that begin with the product name are no key.
        {"restore folder name", QStringLiteral("into ~/Halvet-Restored now"), QStringLiteral("into ~/Halvet-Restored now")},
        {"restore folder of a snapshot", QStringLiteral("/home/a/Halvet-Restore-1a2b3c4d-20260301-101500"),
         QStringLiteral("/home/a/Halvet-Restore-1a2b3c4d-20260301-101500")},
        {"log export name", QStringLiteral("saved halvet-diagnostics-redacted.log"), QStringLiteral("saved halvet-diagnostics-redacted.log")},
        {"bucket name", QStringLiteral("s3:https://s3.example.com/halvet-offsite-usw2"), QStringLiteral("s3:https://s3.example.com/halvet-offsite-usw2")},
        {"product name with a number", QStringLiteral("HALVET-12345678"), QStringLiteral("HALVET-12345678")},
        {"two groups are no key", QStringLiteral("HALV-ABCD-EFGH"), QStringLiteral("HALV-ABCD-EFGH")},
        {"access key id", QStringLiteral("id AKIAIOSFODNN7EXAMPLE."), QStringLiteral("id AKIA") + kMask + QStringLiteral("REDACTED.")},
        {"access key id in lower case", QStringLiteral("AKIAiosfodnn7example"), QStringLiteral("AKIAiosfodnn7example")},
        {"password assignment", QStringLiteral("RESTIC_PASSWORD = s3cr3t rest"), QStringLiteral("RESTIC_PASSWORD=") + kMask + QStringLiteral(" rest")},
        {"lower-case name with colon", QStringLiteral("restic_password: s3cr3t"), QStringLiteral("restic_password:") + kMask},
        {"password file assignment", QStringLiteral("RESTIC_PASSWORD_FILE=/run/x"), QStringLiteral("RESTIC_PASSWORD_FILE=") + kMask},
        {"askpass require stays", QStringLiteral("SSH_ASKPASS_REQUIRE=force"), QStringLiteral("SSH_ASKPASS_REQUIRE=force")},
        {"askpass script", QStringLiteral("SSH_ASKPASS=/run/user/1/askpass.sh"), QStringLiteral("SSH_ASKPASS=") + kMask},
        {"session token", QStringLiteral("AWS_SESSION_TOKEN:abc"), QStringLiteral("AWS_SESSION_TOKEN:") + kMask},
        {"URL password", QStringLiteral("GET https://alice:pa55@host.example/path"),
         QStringLiteral("GET https://alice:") + kMask + QStringLiteral("@host.example/path")},
        {"URL scheme in capitals", QStringLiteral("HTTPS://alice:pa55@host/p"), QStringLiteral("HTTPS://alice:pa55@host/p")},
        {"sftp URL password", QStringLiteral("sftp://bob:x@nas:22//srv"), QStringLiteral("sftp://bob:") + kMask + QStringLiteral("@nas:22//srv")},
        {"signed token", QStringLiteral("t=eyJhbGciOiJIUzI1.eyJzdWIiOiIxMjM0NTY3ODkwIn0.sig-part"),
         QStringLiteral("t=eyJ••••.REDACTED.sig-part")},
        {"short token stays", QStringLiteral("eyJhbGciOi.short"), QStringLiteral("eyJhbGciOi.short")},
        {"password folder path", QStringLiteral("open /run/user/0/halvet-pw-1234ABCD-0000-1111-2222-333344445555/pw.key: denied"),
         QStringLiteral("open /run/user/0/halvet-pw-REDACTED denied")},
        {"password folder path, short name", QStringLiteral("halvet-pw-ab/pw.key x"), QStringLiteral("halvet-pw-REDACTED x")},
        {"ordinary text", QStringLiteral("backup finished: 3 files"), QStringLiteral("backup finished: 3 files")},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(SecretRedactor::redactPatterns(testCase.input, {}), testCase.expected);
    }
}

TEST(SecretRedactorTest, KnownSecretsGoBeforeThePatterns)
{
    // The known secret contains a URL-credential shape; it is masked whole first.
    EXPECT_EQ(SecretRedactor::redactPatterns(QStringLiteral("failed: swordfish-9 at s3://k:v@h"), {QStringLiteral("swordfish-9")}),
              QStringLiteral("failed: %1 at s3://k:%1@h").arg(kMask));
    // Unicode white space ends an assignment's value.
    EXPECT_EQ(SecretRedactor::redactPatterns(QStringLiteral("RESTIC_PASSWORD=abc\u2003next"), {}),
              QStringLiteral("RESTIC_PASSWORD=") + kMask + QStringLiteral("\u2003next"));
}

TEST(SecretRedactorTest, ConcurrentFirstUseIsSafe)
{
    std::vector<std::thread> threads;
    std::vector<QString> results(8);
    for (size_t index = 0; index < results.size(); ++index)
        threads.emplace_back([&results, index] {
            results[index] = SecretRedactor::redactPatterns(QStringLiteral("AWS_SECRET_ACCESS_KEY=zzz"), {});
        });
    for (auto &thread : threads)
        thread.join();
    for (const QString &result : results)
        EXPECT_EQ(result, QStringLiteral("AWS_SECRET_ACCESS_KEY=") + kMask);
}

} // namespace
} // namespace halvet
