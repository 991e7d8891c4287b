/*
 * Runs SSHHostKeyProbe with scripted scanner functions in place of a real scan and checks what
 * reaches its answer callback. The first test starts one probe per case and compares the collected
 * answer with the expected scan, failure, keys and host pattern. The second keeps one probe
 * through several starts and stops, with a scanner that blocks until its stop token is set.
 * Answers are collected in a vector, so a missing or extra one shows in its size.
 */
#include "Views/Components/SSHHostKeyProbe.h"

#include "Engine/ResticEngineError.h"
#include "Storage/SSHKnownHostsFile.h"
#include "Support/EventLoopProbe.h"

#include <QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace halvet {
namespace {

// What the scanner gives back, and what the answer makes of it.
TEST(SSHHostKeyProbeTest, TheAnswerCarriesTheScanOrItsFailureAndTheServerAsked)
{
    const QString key = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBKYm8rJ0ZqdvPwHkBWtTRBdYNy1xMw6bLtXuQ5kIEfq");
    // One key line and one comment line: the expected hostKeys hold only the key, without the host
    // in front and without the # line.
    const QString scan = QStringLiteral("[nas]:2222 ") + key + QStringLiteral("\n# [nas]:2222 SSH-2.0-OpenSSH_9.2\n");
    struct Case
    {
        const char *name;
        SSHHostKeyProbe::Scanner scanner;
        QString scan;
        std::optional<QString> failure;
        QStringList hostKeys = {};
    };
    const Case cases[] = {
        {"keys", [&](const QString &, int, std::stop_token) { return scan; }, scan, std::nullopt, {key}},
        {"none", [](const QString &, int, std::stop_token) { return QString(); }, QString(), std::nullopt},
        {"a repeated complaint said once",
         [](const QString &, int, std::stop_token) -> QString {
             // The complaint comes twice, the second time indented and followed by an empty line.
             // The expected failure has it once, so the copies have to be compared without their
             // surrounding spaces.
             throw ResticEngineError::commandFailed(1, QStringLiteral("getaddrinfo nas: Name unknown\n"
                                                                      "  getaddrinfo nas: Name unknown\n\n"));
         },
         QString(), QStringLiteral("ssh-keyscan exited with status 1: getaddrinfo nas: Name unknown")},
        {"not started",
         [](const QString &, int, std::stop_token) -> QString {
             throw ResticEngineError::processLaunchFailed(QStringLiteral("No such file"));
         },
         QString(), QStringLiteral("Failed to launch ssh-keyscan: No such file")},
        {"another error",
         [](const QString &, int, std::stop_token) -> QString { throw ResticEngineError::timedOut(12); }, QString(),
         ResticEngineError::timedOut(12).description()},
        {"not the engine's",
         [](const QString &, int, std::stop_token) -> QString { throw std::runtime_error("out of memory"); },
         QString(), QStringLiteral("out of memory")},
    };
    for (const Case &c : cases) {
        std::vector<SSHHostKeyProbe::Answer> answers;
        SSHHostKeyProbe probe([&](const SSHHostKeyProbe::Answer &answer) { answers.push_back(answer); }, c.scanner);
        probe.start(QStringLiteral("nas"), 2222);
        // Holds even for a scanner that returns at once, as the event loop has not run since
        // start.
        EXPECT_TRUE(probe.isRunning()) << c.name;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !answers.empty(); }, 20000)) << c.name;
        // The wait above ends at the first answer; draining the workers before counting gives a
        // second one the chance to show up.
        ASSERT_TRUE(test::drainWorkers(probe)) << c.name;
        ASSERT_EQ(answers.size(), 1u) << c.name;
        EXPECT_FALSE(probe.isRunning()) << c.name;
        const SSHHostKeyProbe::Answer &answer = answers.front();
        EXPECT_EQ(answer.scan, c.scan) << c.name;
        EXPECT_EQ(answer.failure, c.failure) << c.name;
        EXPECT_EQ(answer.hostKeys, c.hostKeys) << c.name;
        EXPECT_EQ(answer.hostPattern, SSHKnownHostsFile::hostPattern(QStringLiteral("nas"), 2222)) << c.name;
    }
}

// Only the probe that counts answers: a new start stops the one before, a stop drops the answer.
TEST(SSHHostKeyProbeTest, AReplacedOrStoppedProbeIsStoppedAndAnswersNothing)
{
    // Atomic because the scanner raises it off the test's thread: start returns while the slow
    // scan is still looping.
    std::atomic<int> stopped = 0;
    std::vector<QString> answers;
    SSHHostKeyProbe probe(
        [&](const SSHHostKeyProbe::Answer &answer) { answers.push_back(answer.scan); },
        [&](const QString &host, int, std::stop_token stopToken) {
            if (host == QLatin1String("quick"))
                return QStringLiteral("quick ssh-ed25519 AAAA");
            // Only a stop request ends this loop, so each count in stopped proves that a request
            // reached the scanner. The text returned afterwards must never appear in answers.
            while (!stopToken.stop_requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ++stopped;
            return QStringLiteral("slow ssh-ed25519 AAAA");
        });

    // With nothing running stop returns false; below, with the slow scan under way, it returns
    // true.
    EXPECT_FALSE(probe.stop());
    probe.start(QStringLiteral("slow"), 22);
    probe.start(QStringLiteral("quick"), 22);
    ASSERT_TRUE(test::drainWorkers(probe));
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(answers, std::vector<QString>{QStringLiteral("quick ssh-ed25519 AAAA")});
    EXPECT_FALSE(probe.isRunning());

    probe.start(QStringLiteral("slow"), 22);
    EXPECT_TRUE(probe.stop());
    EXPECT_FALSE(probe.isRunning());
    ASSERT_TRUE(test::drainWorkers(probe));
    EXPECT_EQ(stopped, 2);
    // Still the one answer from the quick scan.
    EXPECT_EQ(answers.size(), 1u);
}

} // namespace
} // namespace halvet
