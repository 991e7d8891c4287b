#include "Services/UserNotificationService.h"

#include "Support/DBusMockBus.h"
#include "Support/EventLoopProbe.h"
#include "Support/MockNotificationServer.h"
#include "Support/PrivateSettings.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace halvet;
using halvet::test::DBusMockBus;
using halvet::test::drainPostedEvents;
using halvet::test::MockNotificationServer;
using halvet::test::PrivateSettings;

namespace {

using Notification = MockNotificationServer::Notification;

BackupPlan planNamed(const QString &name)
{
    return BackupPlan(QUuid::createUuid(), name, QUuid::createUuid());
}

QSettings halvetSettings()
{
    return QSettings(QStringLiteral("Halvet"), QStringLiteral("Halvet"));
}

class UserNotificationServiceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { bus = new DBusMockBus; }
    static void TearDownTestSuite()
    {
        delete bus;
        bus = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(bus->isRunning()) << bus->errorString().toStdString();
        PrivateSettings::reset();
    }

    // Posts, then lets the asynchronous calls reach the server.
    QList<Notification> postedAfter(MockNotificationServer &server, qsizetype expected,
                                    const std::function<void()> &post)
    {
        post();
        EXPECT_TRUE(server.waitForNotifications(expected)) << "posted " << server.notifications().size();
        return server.notifications();
    }

    // Posts two backup successes, the second only after the server has numbered the first, and
    // gives their numbers.
    std::pair<uint, uint> postTwo(MockNotificationServer &server, UserNotificationService &service)
    {
        const QList<Notification> posted = postedAfter(server, 2, [&] {
            service.notifyBackupSucceeded(QStringLiteral("Documents"), 1, 1, AppLanguage::en);
            service.notifyBackupSucceeded(QStringLiteral("Pictures"), 1, 1, AppLanguage::en);
        });
        EXPECT_EQ(posted.size(), 2);
        return {posted.value(0).id, posted.value(1).id};
    }

    static inline DBusMockBus *bus = nullptr;
    const QDateTime now = QDateTime(QDate(2025, 6, 18), QTime(9, 0), Qt::UTC);
};

} // namespace

TEST_F(UserNotificationServiceTest, TextsOfEachNotificationInBothLanguages)
{
    MockNotificationServer server(*bus);
    ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
    UserNotificationService service(bus->connection(), true);
    const BackupPlan plan = planNamed(QStringLiteral("Documents"));

    const QList<Notification> posted = postedAfter(server, 6, [&] {
        service.notifyBackupSucceeded(QStringLiteral("Documents"), 12345, 1'500'000, AppLanguage::en);
        service.notifyBackupSucceeded(QStringLiteral("文档"), 12345, 1'500'000, AppLanguage::zhHans);
        service.notifyFailure(QStringLiteral("Halvet Backup Error"), QStringLiteral("repository not found"));
        service.notifyStalePlansIfNeeded({plan}, AppLanguage::en, now);
        service.notifyStalePlansIfNeeded({plan}, AppLanguage::zhHans, now.addSecs(86400));
        service.notifyBackupSucceeded(QStringLiteral("Empty"), 0, 0, AppLanguage::en);
    });
    ASSERT_EQ(posted.size(), 6);
    struct Expected
    {
        const char *summary;
        const char *body;
    };
    const Expected expected[] = {
        {"Halvet Backup Completed", "'Documents' processed 12345 files (+1.5 MB encrypted)."},
        {"Halvet 备份已完成", "「文档」已处理 12345 个文件，新增加密数据 1.5 MB。"},
        {"Halvet Backup Error", "repository not found"},
        {"Backup Overdue (> 3 Days)", "Plan 'Documents' has not completed a backup in over 3 days."},
        {"备份计划已超过 3 天未运行", "计划「Documents」最近 3 天未完成有效备份，请检查目标存储位置或磁盘连接。"},
        {"Halvet Backup Completed", "'Empty' processed 0 files (+Zero KB encrypted)."},
    };
    for (qsizetype i = 0; i < posted.size(); ++i) {
        EXPECT_EQ(posted.at(i).summary, QString::fromUtf8(expected[i].summary)) << i;
        EXPECT_EQ(posted.at(i).body, QString::fromUtf8(expected[i].body)) << i;
        EXPECT_EQ(posted.at(i).appName, QStringLiteral("Halvet")) << i;
        EXPECT_EQ(posted.at(i).actions, (QStringList{QStringLiteral("default"), QString()})) << i;
        EXPECT_EQ(posted.at(i).hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("app.halvet.Halvet"));
        // Each asks for the sound theme's default message sound.
        EXPECT_EQ(posted.at(i).hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message")) << i;
    }
    // They arrive in order. Success and failure notices are new each time; the overdue notice of
    // one plan replaces the one still on screen, even when posted before the server answered.
    EXPECT_EQ(posted.at(1).replacesID, 0u);
    EXPECT_EQ(posted.at(4).replacesID, posted.at(3).id);
}

TEST_F(UserNotificationServiceTest, FailureBodiesAreRedactedAndEscapedForMarkupServers)
{
    const QString secretKey = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
    const QString body = QStringLiteral("<b>upload</b> of a&b failed: key ") + secretKey;
    {
        MockNotificationServer server(*bus);
        ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
        UserNotificationService service(bus->connection(), true);
        const QList<Notification> posted = postedAfter(server, 1, [&] {
            service.notifyFailure(QStringLiteral("Halvet Backup Error"), body);
        });
        ASSERT_EQ(posted.size(), 1);
        EXPECT_FALSE(posted.at(0).body.contains(secretKey)) << posted.at(0).body.toStdString();
        EXPECT_TRUE(posted.at(0).body.startsWith(QStringLiteral("&lt;b&gt;upload&lt;/b&gt; of a&amp;b failed")))
            << posted.at(0).body.toStdString();
    }
    {
        MockNotificationServer plainServer(*bus, {QStringLiteral("body"), QStringLiteral("actions")});
        ASSERT_TRUE(plainServer.isRunning()) << plainServer.errorString().toStdString();
        UserNotificationService service(bus->connection(), true);
        const QList<Notification> posted = postedAfter(plainServer, 1, [&] {
            service.notifyFailure(QStringLiteral("Halvet Backup Error"), body);
        });
        ASSERT_EQ(posted.size(), 1);
        EXPECT_TRUE(posted.at(0).body.startsWith(QStringLiteral("<b>upload</b> of a&b failed")))
            << posted.at(0).body.toStdString();
        EXPECT_FALSE(posted.at(0).body.contains(secretKey));
    }
}

TEST_F(UserNotificationServiceTest, OneOverdueNoticePerPlanAndDay)
{
    MockNotificationServer server(*bus);
    ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
    UserNotificationService service(bus->connection(), true);
    const BackupPlan a = planNamed(QStringLiteral("A"));
    const BackupPlan b = planNamed(QStringLiteral("B"));
    const BackupPlan c = planNamed(QStringLiteral("C"));
    const BackupPlan d = planNamed(QStringLiteral("D"));
    {
        QSettings settings = halvetSettings();
        settings.setValue(UserNotificationService::staleAlertSettingsKey(b.id), now.addSecs(-3600));
        // The clock was set back: a notice "from the future" holds until a day after it.
        settings.setValue(UserNotificationService::staleAlertSettingsKey(c.id), now.addSecs(3600));
        settings.setValue(UserNotificationService::staleAlertSettingsKey(d.id), QStringLiteral("not a date"));
    }
    EXPECT_EQ(UserNotificationService::staleAlertSettingsKey(a.id),
              QStringLiteral("halvet.lastStaleAlert.") + a.id.toString(QUuid::WithoutBraces).toUpper());

    struct Step
    {
        const char *name;
        qint64 secondsLater;
        QStringList notified;
    };
    const Step steps[] = {
        {"first evaluation: A (never) and D (no date)", 0, {QStringLiteral("A"), QStringLiteral("D")}},
        {"a second later", 1, {}},
        {"just under a day after A", 86399, {QStringLiteral("B")}},
        {"a day after A and D", 86400, {QStringLiteral("A"), QStringLiteral("D")}},
        {"a day after C's future date", 86400 + 3600, {QStringLiteral("C")}},
    };
    qsizetype seen = 0;
    for (const Step &step : steps) {
        service.notifyStalePlansIfNeeded({a, b, c, d}, AppLanguage::en, now.addSecs(step.secondsLater));
        // Notifications go out one after the other: once a marker posted last has arrived,
        // everything the evaluation posted has too.
        service.notifyFailure(QStringLiteral("marker"), QString());
        ASSERT_TRUE(server.waitForNotifications(seen + step.notified.size() + 1)) << step.name;
        const QList<Notification> posted = server.notifications();
        ASSERT_EQ(posted.last().summary, QStringLiteral("marker")) << step.name;
        QStringList names;
        for (qsizetype i = seen; i + 1 < posted.size(); ++i)
            names.append(posted.at(i).body.mid(6, 1));
        EXPECT_EQ(names, step.notified) << step.name;
        seen = posted.size();
    }
    EXPECT_EQ(halvetSettings().value(UserNotificationService::staleAlertSettingsKey(c.id)).toDateTime(),
              now.addSecs(86400 + 3600));
}

TEST_F(UserNotificationServiceTest, ClickOnOwnNotificationActivates)
{
    MockNotificationServer server(*bus);
    ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
    UserNotificationService service(bus->connection(), true);
    QSignalSpy activated(&service, &UserNotificationService::activated);

    const auto [first, second] = postTwo(server, service);
    ASSERT_FALSE(HasFailure());

    // Another application's notification is none of ours; signals arrive in the order sent.
    ASSERT_TRUE(server.invokeAction(second + 100));
    ASSERT_TRUE(server.invokeAction(first));
    ASSERT_TRUE(activated.wait(5000));
    EXPECT_EQ(activated.count(), 1);

    // Once closed, its number may go to another application's notification.
    ASSERT_TRUE(server.close(first));
    ASSERT_TRUE(server.invokeAction(first));
    ASSERT_TRUE(server.invokeAction(second, QStringLiteral("other")));
    ASSERT_TRUE(activated.wait(5000));
    EXPECT_EQ(activated.count(), 2);
}

// A server that can hand the focus over sends an activation token for the clicked notification
// just before the click; the click carries it, and only that click.
TEST_F(UserNotificationServiceTest, AClickCarriesTheActivationTokenSentForItsNotification)
{
    MockNotificationServer server(*bus);
    ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
    UserNotificationService service(bus->connection(), true);
    QSignalSpy activated(&service, &UserNotificationService::activated);
    const auto [first, second] = postTwo(server, service);
    ASSERT_FALSE(HasFailure());

    struct Click
    {
        const char *name;
        uint id;
        QString token;
        QString expected;
    };
    const Click clicks[] = {
        {"a token for the first", first, QStringLiteral("wl-token-1"), QStringLiteral("wl-token-1")},
        {"no token: the first's was used", first, {}, {}},
        {"the second, with a startup id", second, QStringLiteral("kde_0_TIME4242"), QStringLiteral("kde_0_TIME4242")},
    };
    for (const Click &click : clicks) {
        const qsizetype before = activated.size();
        ASSERT_TRUE(server.invokeAction(click.id, QStringLiteral("default"), click.token)) << click.name;
        ASSERT_TRUE(activated.size() > before || activated.wait(5000)) << click.name;
        EXPECT_EQ(activated.last().at(0).toString(), click.expected) << click.name;
    }
}

TEST_F(UserNotificationServiceTest, OutsideAnInstallTreeNothingIsPosted)
{
    MockNotificationServer server(*bus);
    ASSERT_TRUE(server.isRunning()) << server.errorString().toStdString();
    UserNotificationService service(bus->connection(), false);
    EXPECT_FALSE(service.hasRequestedAuthorization());
    service.setHasRequestedAuthorization(true);
    EXPECT_TRUE(service.hasRequestedAuthorization());

    const BackupPlan plan = planNamed(QStringLiteral("A"));
    service.notifyBackupSucceeded(QStringLiteral("A"), 1, 1, AppLanguage::en);
    service.notifyFailure(QStringLiteral("Halvet Backup Error"), QStringLiteral("x"));
    service.notifyStalePlansIfNeeded({plan}, AppLanguage::en, now);
    // Whatever the service posted left on the connection before the server is asked (a call on the
    // same connection) what it has shown.
    ASSERT_TRUE(drainPostedEvents());
    EXPECT_TRUE(server.notifications().isEmpty());
    EXPECT_FALSE(halvetSettings().contains(UserNotificationService::staleAlertSettingsKey(plan.id)));
    // The program running these tests is no installed Halvet.
    EXPECT_FALSE(UserNotificationService().postsNotifications());
}
