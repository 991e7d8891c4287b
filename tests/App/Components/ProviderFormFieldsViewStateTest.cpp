/*
 * Drives the state behind the form's fields: edits go in through its setters, and the draft, the
 * derived endpoint, the labels, the problem lines and the host-key text are read back. Plain
 * setters store a value and derive what depends on it, while edit, submit and focus calls decide
 * when a pasted address is taken apart. A host-key probe runs outside the test's thread, so those
 * tests let the event loop run until the scan is over before they read its answer. A preset is set
 * early in each test, because labels, groups and derivations depend on it.
 */
#include "Views/Components/ProviderFormFieldsViewState.h"

#include "Engine/ResticEngineError.h"
#include "Engine/ResticProcessRunner.h"
#include "Engine/SSHHostKeyScanner.h"
#include "Storage/S3BackendConfig.h"
#include "Support/EventLoopProbe.h"
#include "Support/MissingTestTool.h"
#include "Support/SftpTestServer.h"

#include <QSignalSpy>
#include <QTcpServer>
#include "Storage/SSHKnownHostsFile.h"

#include <QTest>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace halvet {
namespace {

using P = StorageProviderPreset;

// Reads one label from the map of texts. An unknown key gives an empty text, so a misspelt key
// shows up as a failed comparison.
QString text(const ProviderFormFieldsViewState &state, const char *key)
{
    return state.texts().value(QString::fromUtf8(key)).toString();
}

// A scanner that waits until it is stopped, then ends as a cancelled scan does.
QString scanUntilStopped(const QString &, int, std::stop_token stopToken)
{
    // Returns only after a stop request, within about two milliseconds. A test can therefore rely
    // on the probe still running when it checks, but has to make sure that something stops it.
    while (!stopToken.stop_requested())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    throw ResticEngineError::cancelled();
}

// A single state goes through all the presets, so each row also shows that nothing of the previous
// group remains.
TEST(ProviderFormFieldsViewStateTest, TheGroupFollowsThePreset)
{
    ProviderFormFieldsViewState state;
    // Preset, group and S3 kind. The kind is null where the group is not S3, and it is then not
    // compared.
    const std::tuple<P, const char *, const char *> cases[] = {
        {P::local, "local", nullptr},      {P::sftp, "sftp", nullptr},
        {P::cloudflareR2, "s3", "r2"},     {P::awsS3, "s3", "regionDriven"},
        {P::backblazeB2, "s3", "regionDriven"}, {P::rustFS, "s3", "selfHosted"},
        {P::customS3, "s3", "selfHosted"},
    };
    for (const auto &[preset, group, kind] : cases) {
        state.resetForPreset(preset);
        EXPECT_EQ(state.group(), QString::fromUtf8(group));
        if (kind) {
            EXPECT_EQ(state.s3Kind(), QString::fromUtf8(kind));
        }
        // The path-style row and the region menu belong to their kinds only.
        EXPECT_EQ(state.regionOptions().isEmpty(), !isRegionDrivenEndpoint(preset));
    }
}

// What the endpoint depends on differs by preset: the region for AWS and Tencent COS, the account
// for R2, and the user's own text for a self-hosted server. The setters derive it at once, without
// a separate sync.
TEST(ProviderFormFieldsViewStateTest, TheEndpointFollowsTheRegionAndTheAccount)
{
    ProviderFormFieldsViewState state;
    state.resetForPreset(P::awsS3);
    state.setRegion(QStringLiteral("eu-west-1"));
    EXPECT_EQ(state.endpoint(), S3BackendConfig::synthesizedEndpointURL(P::awsS3, QStringLiteral("eu-west-1"), {}));
    // Removing the region must remove the endpoint too, or the address of eu-west-1 would stay in
    // the draft.
    state.setRegion(QString());
    EXPECT_EQ(state.endpoint(), QString());

    // Picking sets the code as stored; the menu marks it, also when typed in other case with blanks.
    state.pickRegion(QStringLiteral("ap-northeast-1"));
    EXPECT_EQ(state.region(), QStringLiteral("ap-northeast-1"));
    EXPECT_FALSE(state.endpoint().isEmpty());
    state.setRegion(QStringLiteral("  AP-Northeast-1 "));
    // Counting makes sure that one entry is marked and no more. The check of the ID alone would
    // also pass if the menu marked nothing.
    int checked = 0;
    for (const QVariant &option : state.regionOptions()) {
        const QVariantMap entry = option.toMap();
        if (entry.value(QStringLiteral("checked")).toBool()) {
            ++checked;
            EXPECT_EQ(entry.value(QStringLiteral("id")).toString(), QStringLiteral("ap-northeast-1"));
        }
    }
    EXPECT_EQ(checked, 1);

    // A self-hosted region changes nothing else.
    state.resetForPreset(P::customS3);
    state.editEndpoint(QStringLiteral("https://minio.lan"));
    state.setRegion(QStringLiteral("eu"));
    EXPECT_EQ(state.endpoint(), QStringLiteral("https://minio.lan"));

    // R2: every keystroke of the account moves the endpoint; the region stays "auto".
    state.resetForPreset(P::cloudflareR2);
    // One letter is not a finished account, but the endpoint already follows it. The field does
    // not wait for a complete ID.
    state.editR2AccountID(QStringLiteral("a"));
    EXPECT_EQ(state.endpoint(), S3BackendConfig::synthesizedEndpointURL(P::cloudflareR2, QStringLiteral("auto"),
                                                                        QStringLiteral("a")));
    state.editR2AccountID(QString());
    EXPECT_EQ(state.endpoint(), QString());
    EXPECT_EQ(state.region(), QStringLiteral("auto"));

    // A draft replaced by the screen (an autofill) runs the same derivations.
    ProviderFormDraft filled = state.draft();
    filled.preset = P::tencentCOS;
    filled.region = QStringLiteral("ap-shanghai");
    // The copy comes from an R2 form. With its endpoint emptied, the address expected below can
    // only have been derived from the new preset and region.
    filled.endpoint.clear();
    state.setDraft(filled);
    EXPECT_EQ(state.endpoint(), S3BackendConfig::synthesizedEndpointURL(P::tencentCOS, QStringLiteral("ap-shanghai"), {}));
}

// A pasted address is taken apart at three moments: when it arrives in one edit, on Return, and
// when the field loses the focus. Splitting it while the user is still typing would cut the text
// off under their hands.
TEST(ProviderFormFieldsViewStateTest, EndpointAndBucketSynchroniseOnPasteReturnAndLeavingTheField)
{
    ProviderFormFieldsViewState state;
    state.resetForPreset(P::awsS3);
    // Typing one character at a time never synchronises.
    QString typed;
    // The 28 characters arrive as 28 edits, each one longer than the last, while the paste further
    // down is a single edit. Several of the intermediate texts already look like an address and
    // must still be left alone.
    for (QChar c : QStringLiteral("s3.eu-west-1.amazonaws.com/b")) {
        typed += c;
        state.editBucket(typed);
    }
    EXPECT_EQ(state.bucket(), typed);
    // Return does.
    state.submitBucket();
    EXPECT_EQ(state.bucket(), QStringLiteral("b"));
    EXPECT_EQ(state.region(), QStringLiteral("eu-west-1"));

    // A paste does at once.
    state.resetForPreset(P::awsS3);
    // The whole address arrives in an empty field with one edit. The bucket is read from the start
    // of the host name and the region from its middle.
    state.editBucket(QStringLiteral("https://photos.s3.us-east-2.amazonaws.com"));
    EXPECT_EQ(state.bucket(), QStringLiteral("photos"));
    EXPECT_EQ(state.region(), QStringLiteral("us-east-2"));

    // Moving from the endpoint field straight to the bucket field synchronises the endpoint only;
    // leaving the bucket field for no field synchronises the bucket.
    state.resetForPreset(P::customS3);
    state.fieldFocusChanged(QStringLiteral("endpoint"), true);
    ProviderFormDraft draft = state.draft();
    draft.endpoint = QStringLiteral("http://10.0.0.2:9000/photos");
    draft.bucket = QStringLiteral("http://10.0.0.3:9000/other/sub");
    // Puts an address into both fields without going through an edit, so whatever is split
    // afterwards is split because of the focus.
    state.setInitialDraft(draft);
    // The order in which a form reports a move between fields: the old one loses the focus before
    // the new one gets it.
    state.fieldFocusChanged(QStringLiteral("endpoint"), false);
    state.fieldFocusChanged(QStringLiteral("bucket"), true);
    // The endpoint loses its path, but "photos" is not used, because the bucket field already
    // holds text. That text is itself an address and has to wait until its own field is left.
    EXPECT_EQ(state.endpoint(), QStringLiteral("http://10.0.0.2:9000"));
    EXPECT_EQ(state.bucket(), QStringLiteral("http://10.0.0.3:9000/other/sub"));
    state.fieldFocusChanged(QStringLiteral("bucket"), false);
    EXPECT_EQ(state.bucket(), QStringLiteral("other"));
    EXPECT_EQ(state.endpoint(), QStringLiteral("http://10.0.0.3:9000"));
}

// Language, edit mode and preset are changed one after the other on the same state. Each label has
// to follow the latest combination, in whatever order the three were set.
TEST(ProviderFormFieldsViewStateTest, TextsFollowLanguageAndEditMode)
{
    ProviderFormFieldsViewState state;
    state.setLanguage(AppLanguage::zhHans);
    state.resetForPreset(P::sftp);
    EXPECT_EQ(text(state, "hostLabel"), QStringLiteral("主机 (Host)"));
    EXPECT_EQ(text(state, "portLabel"), QStringLiteral("端口 (Port)"));
    EXPECT_EQ(text(state, "userLabel"), QStringLiteral("用户名 (User)"));
    EXPECT_EQ(text(state, "remotePathLabel"), QStringLiteral("远端路径 (Remote Path)"));
    EXPECT_EQ(text(state, "displayNamePlaceholder"), QStringLiteral("例如：NAS / SFTP（留空默认使用此名称）"));
    // The text of a form that has not been probed. It also follows the language.
    EXPECT_EQ(state.hostKeyText(), QStringLiteral("未探测 SSH 主机指纹"));

    state.setLanguage(AppLanguage::en);
    EXPECT_EQ(text(state, "displayNamePlaceholder"), QStringLiteral("e.g. NAS / SFTP (optional)"));
    EXPECT_EQ(text(state, "passwordPlaceholder"), QStringLiteral("Enter SSH password…"));
    // In edit mode a blank password means the stored one is kept, which the placeholder has to
    // say. The draft's edit mode accepts the blank field for the same reason.
    state.setEditMode(true);
    EXPECT_EQ(text(state, "passwordPlaceholder"), QStringLiteral("Leave blank to keep keyring password"));

    for (P preset : {P::backblazeB2, P::tencentCOS, P::awsS3}) {
        state.resetForPreset(preset);
        EXPECT_EQ(text(state, "secretKeyPlaceholder"), QStringLiteral("Leave blank to keep keyring secret"));
    }
    // The loop ended with AWS, so AWS is the preset in force here and its own wording has to
    // return. Changing the order of the loop would break the next check.
    state.setEditMode(false);
    EXPECT_EQ(text(state, "secretKeyPlaceholder"), QStringLiteral("AWS Secret Access Key"));
    state.resetForPreset(P::backblazeB2);
    // Some providers use other names for the two keys. The label shows the provider's term in
    // parentheses, so that users can match it with what they were given.
    EXPECT_EQ(text(state, "accessKeyLabel"), QStringLiteral("Access Key ID (keyID)"));
    EXPECT_EQ(text(state, "secretKeyLabel"), QStringLiteral("Secret Access Key (applicationKey)"));
    state.resetForPreset(P::tencentCOS);
    state.setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(text(state, "accessKeyLabel"), QStringLiteral("Access Key ID (SecretId)"));
    EXPECT_EQ(text(state, "secretKeyLabel"), QStringLiteral("Secret Access Key (SecretKey)"));
}

// A host restic would read as another address, or a port that is no port, is named under the
// fields in the form's language; blank fields and usable ones show nothing.
TEST(ProviderFormFieldsViewStateTest, AnUnusableHostOrPortIsExplained)
{
    const QString badHost = QStringLiteral("The host must be a host name (letters, digits, '-', '.' and '_') or an IP address.");
    const QString optionHost = QStringLiteral("The host must not begin with '-' or contain spaces or control characters.");
    const QString badPort = QStringLiteral("The port must be a number from 1 to 65535.");
    const QString userInHost = QStringLiteral("The host takes no user name: put the user name in 'User'.");
    const QString portInHost = QStringLiteral("The host takes no port: put the port in 'Port'.");
    // Host, port and the line expected under them. One colon followed by digits is read as a port
    // put in the wrong field, as in "nas.local:2222", while "fe80::1" is an IPv6 address and fine.
    // In the last row host and port are both unusable, and only the host is named.
    const struct
    {
        const char *host;
        const char *port;
        QString problem;
    } cases[] = {
        {"", "", QString()},
        {"nas.local", "", QString()},
        {"[fe80::1%eth0]", "2222", QString()},
        {"h/x", "", badHost},
        {"h#x", "22", badHost},
        {"u@h", "22", userInHost},
        {"nas.local:2222", "", portInHost},
        {"192.168.1.20:2222", "22", portInHost},
        {"fe80::1", "", QString()},
        {"-oProxyCommand=x", "", optionHost},
        {"nas local", "", optionHost},
        {"nas.local", "0", badPort},
        {"nas.local", "65536", badPort},
        {"nas.local", "ssh", badPort},
        {"h?x", "x", badHost},
    };
    ProviderFormFieldsViewState state;
    state.setLanguage(AppLanguage::en);
    state.resetForPreset(P::sftp);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        // Host and port are both set before the problem is read, since the line depends on the two
        // together and the previous row's values are still in the state.
        state.setSftpHost(QString::fromUtf8(c.host));
        state.setSftpPort(QString::fromUtf8(c.port));
        EXPECT_EQ(state.sftpProblem(), c.problem);
    }
    state.setLanguage(AppLanguage::zhHans);
    state.setSftpHost(QStringLiteral("h/x"));
    EXPECT_EQ(state.sftpProblem(), QStringLiteral("主机只能是主机名（字母、数字、「-」、「.」和「_」）或 IP 地址。"));
    state.setSftpHost(QStringLiteral("-x"));
    EXPECT_EQ(state.sftpProblem(), QStringLiteral("主机不能以「-」开头，也不能包含空格或控制字符。"));
    state.setSftpHost(QStringLiteral("nas"));
    state.setSftpPort(QStringLiteral("0"));
    EXPECT_EQ(state.sftpProblem(), QStringLiteral("端口必须是 1 到 65535 之间的数字。"));
    // The port is still "0" here and in the next case. The message is nevertheless about the host,
    // so a problem with the host comes before one with the port.
    state.setSftpHost(QStringLiteral("admin@nas"));
    EXPECT_EQ(state.sftpProblem(), QStringLiteral("主机里不写用户名：请把用户名填在「用户名」中。"));
    state.setSftpHost(QStringLiteral("nas:2222"));
    EXPECT_EQ(state.sftpProblem(), QStringLiteral("主机里不写端口：请把端口填在「端口」中。"));
    // Host and, below, port are made usable again, because a problem with either would be reported
    // before one with the login name.
    state.setSftpHost(QStringLiteral("nas"));

    // The login name, once host and port can be used.
    state.setSftpPort(QString());
    for (const char *user : {"john smith", "-lroot", "tab\tname"}) {
        state.setSftpUser(QString::fromUtf8(user));
        EXPECT_EQ(state.sftpProblem(), QStringLiteral("登录名不能以「-」开头，也不能包含空格或控制字符。")) << user;
        // It is the user row's line, not the host row's.
        EXPECT_EQ(state.sftpLoginProblem(), state.sftpProblem()) << user;
        EXPECT_EQ(state.sftpServerProblem(), QString()) << user;
    }
    state.setLanguage(AppLanguage::en);
    EXPECT_EQ(state.sftpProblem(),
              QStringLiteral("The login name must not begin with '-' or contain spaces or control characters."));
    // The at sign that is refused in a host is allowed in a login name.
    state.setSftpUser(QStringLiteral("backup@corp"));
    EXPECT_EQ(state.sftpProblem(), QString());
}

// The switch has two positions for a setting with three values. Both dns and automatic show as
// off, and switching off stores automatic.
TEST(ProviderFormFieldsViewStateTest, PathStyleSwitch)
{
    ProviderFormFieldsViewState state;
    ProviderFormDraft draft;
    draft.applyDefaults(P::customS3, AppLanguage::en);
    draft.bucketLookup = S3BucketLookupStyle::dns;
    state.setInitialDraft(draft);
    EXPECT_FALSE(state.pathStyle());
    state.setPathStyle(true);
    EXPECT_EQ(state.draft().bucketLookup, S3BucketLookupStyle::path);
    // The dns style the draft started with does not come back: switching on and off again is not
    // neutral for such a draft.
    state.setPathStyle(false);
    EXPECT_EQ(state.draft().bucketLookup, S3BucketLookupStyle::automatic);
}

// The row needs a folder below a place where removable drives are mounted. "/media" alone names no
// drive and does not count, and blanks in front of the path are ignored.
TEST(ProviderFormFieldsViewStateTest, TheAutoBackupRowShowsForFoldersOnRemovableDrives)
{
    ProviderFormFieldsViewState state;
    state.resetForPreset(P::local);
    const std::pair<const char *, bool> cases[] = {
        {"/media/alice/SSD/Backups", true}, {"  /media/SSD", true}, {"/run/media/alice/SSD", true},
        {"/media", false},                  {"~/Backups", false},    {"/srv/backups", false},
        {"   ", false},
    };
    for (const auto &[path, visible] : cases) {
        state.setLocalPath(QString::fromUtf8(path));
        EXPECT_EQ(state.autoBackupRowVisible(), visible) << path;
    }
    // Hiding the row leaves the switch as it was.
    state.setLocalPath(QStringLiteral("/media/SSD"));
    state.setAutoBackupOnMount(true);
    state.setLocalPath(QStringLiteral("/srv"));
    EXPECT_FALSE(state.autoBackupRowVisible());
    EXPECT_TRUE(state.autoBackupOnMount());
}

TEST(ProviderFormFieldsViewStateTest, EveryChangeOfTheDraftIsAnnounced)
{
    ProviderFormFieldsViewState state;
    // Attached before the first change, so that the reset to SFTP is counted as well.
    QSignalSpy draftChanged(&state, &ProviderFormFieldsViewState::draftChanged);
    state.resetForPreset(P::sftp);
    state.setSftpHost(QStringLiteral("n"));
    state.setSftpHost(QStringLiteral("n"));
    state.setSftpPassword(QStringLiteral("pw"));
    state.setSftpUsesPassword(false);
    state.setSftpUsesPassword(true);
    // The four are the reset, the host, the password and the switch to password login. Setting the
    // same host again announces nothing, nor does choosing key login, which is already the
    // default.
    EXPECT_EQ(draftChanged.count(), 4);
    // Switching the login method keeps the typed password.
    EXPECT_EQ(state.sftpPassword(), QStringLiteral("pw"));
}

// Follows the probe through its stages: when the button can be used, what the form shows while the
// scan runs, and how an answer, an empty answer and a failure are displayed.
TEST(ProviderFormFieldsViewStateTest, HostKeyProbe)
{
    ProviderFormFieldsViewState state;
    state.setLanguage(AppLanguage::en);
    state.resetForPreset(P::sftp);
    // No host has been typed yet, and there is nothing to probe.
    EXPECT_FALSE(state.probeEnabled());
    for (const char *port : {"0", "65536", "ssh"}) {
        state.setSftpHost(QStringLiteral("nas"));
        state.setSftpPort(QString::fromUtf8(port));
        EXPECT_FALSE(state.probeEnabled()) << port;
    }
    // An empty port means 22 and would allow a probe, so the host of blanks is what keeps the
    // button off.
    state.setSftpPort(QString());
    state.setSftpHost(QStringLiteral("   "));
    EXPECT_FALSE(state.probeEnabled());

    // The scanner refers to these three directly, so they have to outlive each scan. They are read
    // or changed here only while no scan is running.
    QString askedHost;
    int askedPort = 0;
    QString answer = QStringLiteral("nas ssh-ed25519 AAAA");
    state.setHostKeyScanner([&](const QString &host, int port, std::stop_token) {
        askedHost = host;
        askedPort = port;
        return answer;
    });
    state.setSftpHost(QStringLiteral("  nas.local "));
    ASSERT_TRUE(state.probeEnabled());
    state.probeHost();
    // This holds even though the scanner returns at once, because its answer is only taken in when
    // the event loop runs, and that happens in the wait below. The checks before the wait
    // therefore see the running state.
    EXPECT_TRUE(state.isScanningSSH());
    EXPECT_FALSE(state.probeEnabled());
    EXPECT_EQ(text(state, "probe"), QStringLiteral("Probing…"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.isScanningSSH(); }, 5000));
    // The scanner receives the cleaned values: the host without its blanks, and 22 for the empty
    // port.
    EXPECT_EQ(askedHost, QStringLiteral("nas.local"));
    EXPECT_EQ(askedPort, 22);
    EXPECT_EQ(state.hostKeyText(), answer);

    // The previous answer stays while the next probe runs.
    answer.clear();
    state.probeHost();
    EXPECT_EQ(state.hostKeyText(), QStringLiteral("nas ssh-ed25519 AAAA"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.isScanningSSH(); }, 5000));
    EXPECT_EQ(state.hostKeyText(), QStringLiteral("No host key returned."));

    // The return type has to be written out. The body only throws, so the compiler would otherwise
    // deduce void.
    state.setHostKeyScanner([](const QString &, int, std::stop_token) -> QString {
        throw ResticEngineError::timedOut(12);
    });
    state.probeHost();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.isScanningSSH(); }, 5000));
    EXPECT_EQ(state.hostKeyText(), QStringLiteral("Probe failed: ") + ResticEngineError::timedOut(12).description());
    // A failed probe can be repeated at once, without touching a field.
    EXPECT_TRUE(state.probeEnabled());
}

// A probe can outlast what it was started for. The inner block covers both cases, first a form
// that moves on to another location, then a state that is destroyed while its scan is running.
TEST(ProviderFormFieldsViewStateTest, AProbeOfAReplacedOrClosedFormWritesNothing)
{
    {
        ProviderFormFieldsViewState state;
        state.setHostKeyScanner(scanUntilStopped);
        state.resetForPreset(P::sftp);
        state.setSftpHost(QStringLiteral("nas"));
        state.probeHost();
        ASSERT_TRUE(state.isScanningSSH());
        // Another location: the probe stops and its answer is dropped.
        state.resetForPreset(P::sftp);
        EXPECT_FALSE(state.isScanningSSH());
        // The stopped probe's answer has come back, and was dropped.
        ASSERT_TRUE(test::drainWorkers(state));
        // Read only after the workers have been drained. Before that, the field could be empty
        // merely because the answer had not arrived.
        EXPECT_FALSE(state.draft().scannedFingerprint);

        // The reset emptied the host, so it has to be typed again. The state must be able to start
        // a new probe after one that was dropped.
        state.setSftpHost(QStringLiteral("nas"));
        state.probeHost();
        ASSERT_TRUE(state.isScanningSSH());
        // The sheet closes while the probe runs: the state goes, the scan is stopped.
    }
    // The scan's thread has ended with the state; what it posted finds no state.
    ASSERT_TRUE(test::drainPostedEvents());
}

// The system's ssh-keyscan, asked at a port where nothing listens: the failure names the
// program that failed, not restic.
TEST(ProviderFormFieldsViewStateTest, AFailedProbeNamesSSHKeyscan)
{
    // Lets the system choose a free port and reads its number while the listener is open. The end
    // of the block closes the listener, which leaves a port that nothing is expected to answer on.
    quint16 closedPort = 0;
    {
        QTcpServer listener;
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
        closedPort = listener.serverPort();
    }
    ProviderFormFieldsViewState state;
    state.setLanguage(AppLanguage::en);
    state.resetForPreset(P::sftp);
    state.setSftpHost(QStringLiteral("127.0.0.1"));
    state.setSftpPort(QString::number(closedPort));
    state.probeHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isScanningSSH(); }, 30000));
    // Only the beginning is compared, since the rest is what ssh-keyscan itself printed and can
    // differ between systems.
    EXPECT_TRUE(state.hostKeyText().startsWith(QStringLiteral("Probe failed: ssh-keyscan exited with status 1")))
        << state.hostKeyText().toStdString();
    EXPECT_FALSE(state.hostKeyText().contains(QStringLiteral("restic"))) << state.hostKeyText().toStdString();

    // A program that cannot be started.
    state.setHostKeyScanner([](const QString &host, int port, std::stop_token stopToken) {
        // The path does not exist, so the process cannot start and there is no exit status to
        // report. That takes a different message, which must also name ssh-keyscan.
        return SSHHostKeyScanner::scanHostKeys(host, port, ResticProcessRunner(), QStringLiteral("/nonexistent/ssh-keyscan"),
                                               std::move(stopToken));
    });
    state.probeHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isScanningSSH(); }, 30000));
    EXPECT_TRUE(state.hostKeyText().startsWith(QStringLiteral("Probe failed: Failed to launch ssh-keyscan: ")))
        << state.hostKeyText().toStdString();
}

// A host the resolver does not know: ssh-keyscan complains once per key type, the box says it
// once; the probe changed nothing the connection test tried, so the test's result stays.
TEST(ProviderFormFieldsViewStateTest, AFailedProbeSaysTheResolversLineOnceAndKeepsTheTestResult)
{
    ProviderFormFieldsViewState state;
    state.setLanguage(AppLanguage::en);
    state.resetForPreset(P::sftp);
    // The top-level domain "invalid" is reserved and never resolves, so the lookup fails whatever
    // network the test runs in.
    state.setSftpHost(QStringLiteral("nas.invalid"));
    // Created after the preset and the host were set, so their announcements are not counted and
    // the zero below speaks for the probe alone.
    QSignalSpy draftChanges(&state, &ProviderFormFieldsViewState::draftChanged);
    state.probeHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.isScanningSSH(); }, 30000));
    const QString text = state.hostKeyText();
    ASSERT_TRUE(text.startsWith(QStringLiteral("Probe failed: ssh-keyscan exited with status"))) << text.toStdString();
    EXPECT_EQ(text.count(QStringLiteral("nas.invalid")), 1) << text.toStdString();
    EXPECT_EQ(draftChanges.count(), 0);
}

TEST(ProviderFormFieldsViewStateTest, ProbesARealServer)
{
    test::SftpTestServer *server = test::SftpTestServer::shared();
    // Without a server there is nothing to test, and the reason is reported. The test must end
    // here, because the lines below use the pointer.
    if (!server)
        HALVET_SKIP_WITHOUT_TOOL(test::SftpTestServer::unavailableReason().toStdString());
    ProviderFormFieldsViewState state;
    state.resetForPreset(P::sftp);
    state.setSftpHost(server->host());
    state.setSftpPort(QString::number(server->port()));
    state.probeHost();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !state.isScanningSSH(); }, 20000));
    // Each key with its fingerprint beside it, as ssh prints it.
    EXPECT_EQ(state.hostKeys(),
              (QVariantList{QVariantMap{{QStringLiteral("fingerprint"), SSHKnownHostsFile::fingerprint(server->hostPublicKeyLine())},
                                        {QStringLiteral("key"), server->hostPublicKeyLine()}}}));
    // Keys that can be listed are shown in the list and leave the text empty. The made-up answer
    // in the HostKeyProbe test appears as text instead.
    EXPECT_EQ(state.hostKeyText(), QString());
}

} // namespace
} // namespace halvet
