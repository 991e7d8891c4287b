/*
 * Checks the draft behind a storage-location form, from its defaults through validation to the
 * backend, secrets and address preview built from it. Most tests start from one of two helpers, a
 * draft with a preset's defaults or one with the fields that preset needs, then change a few
 * fields and compare. The sync tests assign a field first and call the matching sync method
 * afterwards, because assigning a public field derives nothing by itself. Where a call must leave
 * a draft alone, whole drafts are compared before and after, so those checks are only as good as
 * the draft's equality.
 */
#include "Views/Components/ProviderFormDraft.h"

#include "Storage/S3BackendConfig.h"
#include "Storage/SFTPBackendConfig.h"

#include <functional>
#include <gtest/gtest.h>

namespace halvet {
namespace {

using P = StorageProviderPreset;

// Thirty-two hex digits, used as a bare account ID. The sync tests put it into a host name and
// expect exactly this text back in the account field.
const QString r2Account = QStringLiteral("0123456789abcdef0123456789abcdef");

// Leaves the fields a user would type empty. The tests of the endpoint and account syncs need
// that, because those syncs fill a bucket or prefix only while it is still empty.
ProviderFormDraft draftFor(StorageProviderPreset preset)
{
    ProviderFormDraft draft;
    draft.applyDefaults(preset, AppLanguage::en);
    return draft;
}

// A draft of the preset with every field its preset needs filled.
ProviderFormDraft completeDraft(StorageProviderPreset preset)
{
    // Defaults have to come first: applying them resets the other fields, so anything filled in
    // earlier would be lost.
    ProviderFormDraft draft = draftFor(preset);
    switch (preset) {
    case P::local:
        draft.localPath = QStringLiteral("/srv/backup");
        break;
    case P::sftp:
        // Port, key path and password stay empty. An empty port resolves to 22 and a key login is
        // complete without a key path, and the password-login row of the completeness table counts
        // on there being no password here.
        draft.sftpHost = QStringLiteral("nas.local");
        draft.sftpUser = QStringLiteral("admin");
        draft.sftpPath = QStringLiteral("/volume1/backups");
        break;
    default:
        // Filled for each S3 preset, also where the preset does not use it. A row such as "AWS
        // ignores the R2 account" only means something if the account was there before the row
        // clears it.
        draft.r2AccountID = r2Account;
        // R2 keeps the "auto" that its defaults set. The other S3 presets have no default region,
        // and AWS or Backblaze B2 would be incomplete without one.
        draft.region = preset == P::cloudflareR2 ? QStringLiteral("auto") : QStringLiteral("eu-central-1");
        draft.endpoint = QStringLiteral("https://s3.example.com");
        draft.bucket = QStringLiteral("bucket");
        draft.accessKeyID = QStringLiteral("AKID");
        draft.secretAccessKey = QStringLiteral("secret");
        break;
    }
    return draft;
}

// The first half pins down a draft nobody has touched. The second applies each preset's defaults
// to a draft full of other values and expects only preset, region and lookup style to differ from
// a fresh one, so name, password, fingerprint, path and drive switch must all be cleared.
TEST(ProviderFormDraftTest, ANewDraftAndAResetHoldThePresetsDefaults)
{
    const ProviderFormDraft fresh;
    EXPECT_EQ(fresh.preset, P::cloudflareR2);
    EXPECT_EQ(fresh.region, QStringLiteral("auto"));
    EXPECT_EQ(fresh.bucketLookup, S3BucketLookupStyle::automatic);
    EXPECT_EQ(fresh.sftpAuthMethod, SFTPAuthMethod::sshKey);
    EXPECT_FALSE(fresh.scannedFingerprint);

    struct Case
    {
        StorageProviderPreset preset;
        const char *region;
        std::optional<S3BucketLookupStyle> lookup; // nothing: kept from before
    };
    const Case cases[] = {
        {P::local, "", std::nullopt},
        {P::cloudflareR2, "auto", S3BucketLookupStyle::automatic},
        {P::backblazeB2, "", S3BucketLookupStyle::automatic},
        {P::awsS3, "", S3BucketLookupStyle::dns},
        {P::aliyunOSS, "", S3BucketLookupStyle::dns},
        {P::tencentCOS, "", S3BucketLookupStyle::dns},
        {P::rustFS, "", S3BucketLookupStyle::path},
        {P::customS3, "", S3BucketLookupStyle::automatic},
        {P::sftp, "", std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.preset).toStdString());
        // A filled draft shows up a field the reset forgets: the RustFS region "eu-central-1", for
        // example, must be gone even for presets whose default region is empty.
        ProviderFormDraft draft = completeDraft(P::rustFS);
        // The lookup style is the one setting that may survive. Local and SFTP name none of their
        // own, so their rows expect this value back, while the R2 row must turn it into automatic.
        draft.bucketLookup = S3BucketLookupStyle::path;
        draft.sftpAuthMethod = SFTPAuthMethod::password;
        draft.sftpPassword = QStringLiteral("pw");
        draft.displayName = QStringLiteral("Name");
        draft.scannedFingerprint = QStringLiteral("ssh-ed25519 AAAA");
        draft.autoBackupOnMount = true;
        draft.localPath = QStringLiteral("/x");
        // Applied in Chinese here and in English by the helper. The expected draft holds no text
        // in either language, so the defaults must not write a translated name into the draft.
        draft.applyDefaults(c.preset, AppLanguage::zhHans);

        // A new draft is an R2 draft with region "auto", so preset, region and lookup are set for
        // each row. For AWS that gives an empty region and dns, with the rest as in a fresh draft.
        ProviderFormDraft expected;
        expected.preset = c.preset;
        expected.region = QString::fromUtf8(c.region);
        expected.bucketLookup = c.lookup.value_or(S3BucketLookupStyle::path);
        EXPECT_EQ(draft, expected);
    }
}

// Each row takes a complete draft, makes one change and asks for validity twice, for a new
// location and in edit mode. The two answers differ only where a secret key or password is
// missing, since an edited location may keep the one already stored.
TEST(ProviderFormDraftTest, CompletenessPerPresetAndMode)
{
    struct Case
    {
        const char *name;
        StorageProviderPreset preset;
        // A function instead of a field and a value, because some rows change nothing and one
        // changes the login method together with the password.
        std::function<void(ProviderFormDraft &)> change;
        bool complete;
        bool completeInEditMode;
    };
    // Builds a row's change from a pointer to a QString member. The inner lambda captures both
    // pointers by value, and the texts are string literals, so it can still be called when the
    // loop runs later.
    const auto set = [](QString ProviderFormDraft::*field, const char *value) {
        return [field, value](ProviderFormDraft &draft) { draft.*field = QString::fromUtf8(value); };
    };
    const auto nothing = [](ProviderFormDraft &) {};
    // Blanks are judged by field. Around a path or port they are ignored, so " ~/Backups " and "
    // 2222 " pass, and an account or bucket of blanks counts as missing. Secrets and passwords are
    // taken as typed, so two blanks count as filled. The region matters for AWS and Backblaze B2,
    // but not for R2 or RustFS.
    const Case cases[] = {
        {"local absolute path", P::local, nothing, true, true},
        {"local path in the home folder", P::local, set(&ProviderFormDraft::localPath, " ~/Backups "), true, true},
        {"local relative path", P::local, set(&ProviderFormDraft::localPath, "Backups"), false, false},
        {"local path of blanks", P::local, set(&ProviderFormDraft::localPath, "   "), false, false},
        {"local ~name is no home folder", P::local, set(&ProviderFormDraft::localPath, "~other/x"), false, false},

        {"R2 complete", P::cloudflareR2, nothing, true, true},
        {"R2 without account", P::cloudflareR2, set(&ProviderFormDraft::r2AccountID, " "), false, false},
        {"R2 without secret", P::cloudflareR2, set(&ProviderFormDraft::secretAccessKey, ""), false, true},
        {"R2 secret of blanks counts", P::cloudflareR2, set(&ProviderFormDraft::secretAccessKey, "  "), true, true},
        {"R2 without access key", P::cloudflareR2, set(&ProviderFormDraft::accessKeyID, " \n"), false, false},
        {"R2 without endpoint", P::cloudflareR2, set(&ProviderFormDraft::endpoint, ""), false, false},
        {"R2 ignores the region", P::cloudflareR2, set(&ProviderFormDraft::region, ""), true, true},

        {"AWS complete", P::awsS3, nothing, true, true},
        {"AWS without region", P::awsS3, set(&ProviderFormDraft::region, "  "), false, false},
        {"AWS without bucket", P::awsS3, set(&ProviderFormDraft::bucket, " "), false, false},
        {"AWS without secret", P::awsS3, set(&ProviderFormDraft::secretAccessKey, ""), false, true},
        {"AWS ignores the R2 account", P::awsS3, set(&ProviderFormDraft::r2AccountID, ""), true, true},
        {"B2 without region", P::backblazeB2, set(&ProviderFormDraft::region, ""), false, false},
        {"OSS without access key", P::aliyunOSS, set(&ProviderFormDraft::accessKeyID, ""), false, false},
        {"COS complete", P::tencentCOS, nothing, true, true},

        {"RustFS without region", P::rustFS, set(&ProviderFormDraft::region, ""), true, true},
        {"custom S3 without endpoint", P::customS3, set(&ProviderFormDraft::endpoint, " "), false, false},
        {"custom S3 without secret", P::customS3, set(&ProviderFormDraft::secretAccessKey, ""), false, true},
        {"custom S3 ignores name and prefix", P::customS3, set(&ProviderFormDraft::prefix, ""), true, true},

        {"SFTP key login without key path", P::sftp, nothing, true, true},
        {"SFTP without host", P::sftp, set(&ProviderFormDraft::sftpHost, "  "), false, false},
        {"SFTP without user", P::sftp, set(&ProviderFormDraft::sftpUser, ""), false, false},
        {"SFTP without path", P::sftp, set(&ProviderFormDraft::sftpPath, ""), false, false},
        {"SFTP invalid port", P::sftp, set(&ProviderFormDraft::sftpPort, "65536"), false, false},
        {"SFTP port with blanks", P::sftp, set(&ProviderFormDraft::sftpPort, " 2222 "), true, true},
        {"SFTP password login without password", P::sftp,
         [](ProviderFormDraft &d) { d.sftpAuthMethod = SFTPAuthMethod::password; }, false, true},
        {"SFTP password of blanks counts", P::sftp,
         [](ProviderFormDraft &d) {
             // The login method has to change as well, since under key login the password is not
             // looked at. The two blanks then count as a password, in line with buildSecrets,
             // which passes a password on untrimmed.
             d.sftpAuthMethod = SFTPAuthMethod::password;
             d.sftpPassword = QStringLiteral("  ");
         },
         true, true},
        // Details that could smuggle options into ssh never make a complete form.
        {"SFTP host that is an ssh option", P::sftp, set(&ProviderFormDraft::sftpHost, "-oProxyCommand=x"), false,
         false},
        {"SFTP user with a blank inside", P::sftp, set(&ProviderFormDraft::sftpUser, "a b"), false, false},
        // Hosts and endpoints that restic would read as another address.
        {"SFTP host with a slash", P::sftp, set(&ProviderFormDraft::sftpHost, "h/x"), false, false},
        {"SFTP host with an at sign", P::sftp, set(&ProviderFormDraft::sftpHost, "evil@h"), false, false},
        {"S3 endpoint with a control character", P::customS3, set(&ProviderFormDraft::endpoint, "minio\x01.lan:9000"),
         false, false},
        {"S3 endpoint with a port of letters", P::rustFS, set(&ProviderFormDraft::endpoint, "minio.lan:port"), false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProviderFormDraft draft = completeDraft(c.preset);
        c.change(draft);
        // Both questions go to the same changed draft. "AWS without secret" answers false here and
        // true in edit mode; "AWS without bucket" answers false to both.
        EXPECT_EQ(draft.isConnectionValid(false), c.complete);
        EXPECT_EQ(draft.isConnectionValid(true), c.completeInEditMode);
    }
}

// Turns the port text into a number. Surrounding blanks are dropped, nothing left means 22, and a
// leading plus sign is allowed. The limits are tried on both sides: 1 and 65535 pass, 0 and 65536
// do not. "0x16" must not be read as hexadecimal 22, and the row of twenty nines, too large even
// for 64 bits, must be refused, not wrapped around.
TEST(ProviderFormDraftTest, PortTable)
{
    const std::pair<const char *, std::optional<int>> cases[] = {
        {"", 22},          {"   ", 22},          {"2222", 2222},        {" 2222\n", 2222}, {"+22", 22},
        {"1", 1},          {"65535", 65535},     {"0", std::nullopt},   {"65536", std::nullopt},
        {"-22", std::nullopt}, {"22a", std::nullopt}, {"+", std::nullopt}, {"2 2", std::nullopt},
        {"0x16", std::nullopt}, {"99999999999999999999", std::nullopt}, {"٢٢", std::nullopt},
    };
    for (const auto &[text, port] : cases) {
        ProviderFormDraft draft = completeDraft(P::sftp);
        // The last row is written in Arabic-Indic digits, which are not ASCII, so the text has to
        // be decoded as UTF-8. Unicode counts them as digits, yet they must not be accepted as a
        // port.
        draft.sftpPort = QString::fromUtf8(text);
        EXPECT_EQ(draft.resolvedSFTPPort(), port) << text;
        // A refused port makes the form incomplete and removes the preview, but buildBackend still
        // returns a configuration, with port 22 in it. The backend alone therefore does not show
        // that the text was unusable; ask resolvedSFTPPort or isConnectionValid before relying on
        // it.
        if (!port) {
            EXPECT_FALSE(draft.isConnectionValid(false)) << text;
            EXPECT_FALSE(draft.targetURIPreview()) << text;
            EXPECT_EQ(draft.buildBackend().sftpConfig()->port, 22) << text;
        }
    }
}

// Typed text is cleaned when the backend is built, not when it is typed, so each part puts blanks
// around its fields and expects them gone from the configuration.
TEST(ProviderFormDraftTest, BuildsTheBackendOfEachKind)
{
    ProviderFormDraft local = draftFor(P::local);
    // Only the blanks go. The tilde stays in the path, as no home folder is put in its place here.
    local.localPath = QStringLiteral("  ~/Backups  ");
    EXPECT_EQ(local.buildBackend(), RepositoryBackend::local(QStringLiteral("~/Backups")));

    ProviderFormDraft sftp = completeDraft(P::sftp);
    // The configuration holds the bare address, without the brackets the user typed. The preview
    // below has to add them again, because the colons of an IPv6 address would otherwise run into
    // the one before the port.
    sftp.sftpHost = QStringLiteral(" [fe80::1] ");
    sftp.sftpPort = QStringLiteral("2222");
    sftp.sftpKeyPath = QStringLiteral(" ~/.ssh/id_ed25519 ");
    EXPECT_EQ(sftp.buildBackend(),
              RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("fe80::1"), 2222, QStringLiteral("admin"),
                                                        QStringLiteral("/volume1/backups"), SFTPAuthMethod::sshKey,
                                                        QStringLiteral("~/.ssh/id_ed25519"))));
    // The two slashes before "volume1" are both needed: the first ends the host and port, the
    // second belongs to the absolute path. With one slash restic would take the path as relative
    // to the login folder.
    EXPECT_EQ(sftp.targetURIPreview(), QStringLiteral("sftp://admin@[fe80::1]:2222//volume1/backups"));
    // Password login never passes the key on; an empty key path means none.
    sftp.sftpAuthMethod = SFTPAuthMethod::password;
    EXPECT_FALSE(sftp.buildBackend().sftpConfig()->identityFilePath);
    sftp.sftpAuthMethod = SFTPAuthMethod::sshKey;
    sftp.sftpKeyPath = QStringLiteral("  ");
    EXPECT_FALSE(sftp.buildBackend().sftpConfig()->identityFilePath);

    // The text as typed, then the endpoint as stored. A scheme is added only where none was typed,
    // and then it is https; a typed http stays http.
    const std::pair<const char *, const char *> endpoints[] = {
        {"minio.lan:9000", "https://minio.lan:9000"},
        {" http://minio.lan:9000 ", "http://minio.lan:9000"},
        {"https://minio.lan", "https://minio.lan"},
    };
    for (const auto &[typed, stored] : endpoints) {
        ProviderFormDraft s3 = completeDraft(P::customS3);
        s3.endpoint = QString::fromUtf8(typed);
        s3.region = QStringLiteral(" us-east-1 ");
        s3.bucket = QStringLiteral(" photos ");
        s3.prefix = QStringLiteral(" mac ");
        const S3BackendConfig *config = nullptr;
        // The configuration is reached through a pointer, so the backend it was asked from is held
        // in a variable for as long as the checks below read it.
        const RepositoryBackend backend = s3.buildBackend();
        config = backend.s3Config();
        // An assertion and not an expectation, because the next lines read through the pointer and
        // a null would crash the whole run instead of failing this test.
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->endpointURL, QString::fromUtf8(stored)) << typed;
        EXPECT_EQ(config->region, QStringLiteral("us-east-1"));
        EXPECT_EQ(config->bucket, QStringLiteral("photos"));
        EXPECT_EQ(config->prefix, QStringLiteral("mac"));
        // Nothing in this test sets a number of connections; the 5 is supplied when the backend is
        // built.
        EXPECT_EQ(config->connections, 5);
        EXPECT_EQ(s3.targetURIPreview(), QStringLiteral("s3:") + QString::fromUtf8(stored) + QStringLiteral("/photos/mac"));
    }
}

// The preview gives nothing instead of half an address. A local folder never has one here, even
// when the form is complete; S3 needs a bucket and SFTP a path that is more than blanks.
TEST(ProviderFormDraftTest, AddressPreviewNeedsTheFieldsThatFormAnAddress)
{
    EXPECT_FALSE(completeDraft(P::local).targetURIPreview());
    ProviderFormDraft s3 = completeDraft(P::awsS3);
    // Endpoint and region are still filled, so the missing bucket alone has to suppress the
    // preview.
    s3.bucket.clear();
    EXPECT_FALSE(s3.targetURIPreview());
    ProviderFormDraft sftp = completeDraft(P::sftp);
    sftp.sftpPath = QStringLiteral(" ");
    EXPECT_FALSE(sftp.targetURIPreview());
    // The path is made usable again first, so that the host is the only thing left that can
    // suppress the preview. A host that is filled but unusable counts like a missing one.
    sftp.sftpPath = QStringLiteral("/x");
    sftp.sftpHost = QStringLiteral("-oProxyCommand=x");
    EXPECT_FALSE(sftp.targetURIPreview());
}

// The expected secrets are written by position: the repository key passed in, the access key ID,
// the secret key, a value that is empty in all cases here, and the SFTP password. Only what the
// preset and its login method use may be filled, however much the draft holds.
TEST(ProviderFormDraftTest, SecretsCarryWhatThePresetUses)
{
    ProviderFormDraft s3 = completeDraft(P::awsS3);
    // Only the access key ID loses its blanks. A blank may be a real character of a secret or a
    // repository key, and trimming it would change the credential.
    s3.accessKeyID = QStringLiteral("  AKIA1  ");
    s3.secretAccessKey = QStringLiteral("  s e c  ");
    s3.sftpPassword = QStringLiteral("ignored");
    EXPECT_EQ(s3.buildSecrets(QStringLiteral(" key ")),
              (RepositorySecrets{QStringLiteral(" key "), QStringLiteral("AKIA1"), QStringLiteral("  s e c  "),
                                 std::nullopt, std::nullopt}));
    // The two cleared fields end differently. The access key ID becomes an empty text that is
    // present, the secret becomes no value at all, and the comparison tells these apart.
    s3.accessKeyID.clear();
    s3.secretAccessKey.clear();
    EXPECT_EQ(s3.buildSecrets(QStringLiteral("k")),
              (RepositorySecrets{QStringLiteral("k"), QString(), std::nullopt, std::nullopt, std::nullopt}));

    ProviderFormDraft sftp = completeDraft(P::sftp);
    // The password is typed while key login is selected, so the first check must not carry it.
    // Only switching the method below lets it through, blanks included.
    sftp.sftpPassword = QStringLiteral(" pw ");
    sftp.accessKeyID = QStringLiteral("ignored");
    // Expected three times below: for key login, for password login without a password, and for a
    // local folder.
    const RepositorySecrets keyOnly{QStringLiteral("k"), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(sftp.buildSecrets(QStringLiteral("k")), keyOnly);
    sftp.sftpAuthMethod = SFTPAuthMethod::password;
    EXPECT_EQ(sftp.buildSecrets(QStringLiteral("k")),
              (RepositorySecrets{QStringLiteral("k"), std::nullopt, std::nullopt, std::nullopt, QStringLiteral(" pw ")}));
    // An emptied password gives no value, not an empty text, as with the S3 secret.
    sftp.sftpPassword.clear();
    EXPECT_EQ(sftp.buildSecrets(QStringLiteral("k")), keyOnly);

    ProviderFormDraft local = completeDraft(P::local);
    local.secretAccessKey = QStringLiteral("ignored");
    EXPECT_EQ(local.buildSecrets(QStringLiteral("k")), keyOnly);
}

// The fallback name is looked up in the language asked for at that moment. The draft was made with
// English defaults and still answers in Chinese, so no name may be stored when the defaults are
// applied.
TEST(ProviderFormDraftTest, DisplayNameFallsBackOnThePresetsName)
{
    ProviderFormDraft draft = draftFor(P::local);
    // Blanks and a line break count as no name. A real name is trimmed, and is then used in place
    // of the preset's.
    draft.displayName = QStringLiteral("  \n");
    EXPECT_EQ(draft.resolvedDisplayName(AppLanguage::en), QStringLiteral("External Drive / Local Folder"));
    EXPECT_EQ(draft.resolvedDisplayName(AppLanguage::zhHans), QStringLiteral("移动硬盘 / 本地目录"));
    draft.displayName = QStringLiteral("  My SSD ");
    EXPECT_EQ(draft.resolvedDisplayName(AppLanguage::en), QStringLiteral("My SSD"));
}

// For the self-hosted presets the sync cuts a pasted address into scheme and host, bucket and
// prefix. Here the first path part, "photos", becomes the bucket and the rest, "archive", the
// prefix, while the typed http is kept.
TEST(ProviderFormDraftTest, EndpointSyncSplitsAPastedAddressWithoutOverwritingTypedFields)
{
    ProviderFormDraft draft = draftFor(P::customS3);
    draft.endpoint = QStringLiteral("http://192.168.1.10:9000/photos/archive");
    draft.syncAfterEndpointEdit();
    EXPECT_EQ(draft.endpoint, QStringLiteral("http://192.168.1.10:9000"));
    EXPECT_EQ(draft.bucket, QStringLiteral("photos"));
    EXPECT_EQ(draft.prefix, QStringLiteral("archive"));

    // A bucket and prefix the user typed stay.
    draft = draftFor(P::rustFS);
    draft.bucket = QStringLiteral("mine");
    draft.prefix = QStringLiteral("typed");
    draft.region = QStringLiteral("typed-region");
    // No scheme was typed, so https is added once the address is recognised. The path is cut from
    // the endpoint even though bucket and prefix are taken and "other/folder" goes nowhere, and
    // the us-west-2 in the host name gives way to the typed region.
    draft.endpoint = QStringLiteral("s3.us-west-2.amazonaws.com/other/folder");
    draft.syncAfterEndpointEdit();
    EXPECT_EQ(draft.endpoint, QStringLiteral("https://s3.us-west-2.amazonaws.com"));
    EXPECT_EQ(draft.bucket, QStringLiteral("mine"));
    EXPECT_EQ(draft.prefix, QStringLiteral("typed"));
    EXPECT_EQ(draft.region, QStringLiteral("typed-region"));
    // An empty region takes the inferred one.
    draft.region.clear();
    draft.endpoint = QStringLiteral("s3.us-west-2.amazonaws.com/other");
    draft.syncAfterEndpointEdit();
    EXPECT_EQ(draft.region, QStringLiteral("us-west-2"));

    // Nothing recognised: exactly as typed, without a scheme added.
    draft = draftFor(P::customS3);
    draft.endpoint = QStringLiteral(" minio.lan:9000 ");
    // Taken before the sync, so that even the blanks around the text have to survive it. Trimming
    // and adding a scheme to such an endpoint happen when the backend is built.
    ProviderFormDraft before = draft;
    draft.syncAfterEndpointEdit();
    EXPECT_EQ(draft, before);
    // Other presets are left alone.
    for (P preset : {P::awsS3, P::cloudflareR2, P::local, P::sftp}) {
        draft = draftFor(preset);
        // The same address that was split for the custom preset above must here stay whole, path
        // included.
        draft.endpoint = QStringLiteral("http://192.168.1.10:9000/photos/archive");
        before = draft;
        draft.syncAfterEndpointEdit();
        EXPECT_EQ(draft, before) << rawValue(preset).toStdString();
    }
}

// The endpoint of an R2 draft is a product of its account, so each sync writes it anew. The
// account field also accepts a full address, which is replaced by the bare account once its parts
// have been read.
TEST(ProviderFormDraftTest, R2AccountSyncFollowsTheAccountAndTakesApartAPastedAddress)
{
    ProviderFormDraft draft = draftFor(P::cloudflareR2);
    draft.r2AccountID = r2Account;
    draft.syncAfterR2AccountEdit();
    EXPECT_EQ(draft.endpoint, QStringLiteral("https://%1.r2.cloudflarestorage.com").arg(r2Account));
    EXPECT_EQ(draft.region, QStringLiteral("auto"));

    // Without an account there must be no endpoint either, or the former account's address would
    // remain in the draft.
    draft.r2AccountID.clear();
    draft.syncAfterR2AccountEdit();
    EXPECT_EQ(draft.endpoint, QString());

    // The first path part is the bucket and the rest the prefix: "photos" and "mac/daily". The
    // slash inside the prefix stays, the one at the end is dropped.
    draft.r2AccountID = QStringLiteral("https://%1.r2.cloudflarestorage.com/photos/mac/daily/").arg(r2Account);
    draft.syncAfterR2AccountEdit();
    EXPECT_EQ(draft.r2AccountID, r2Account);
    EXPECT_EQ(draft.bucket, QStringLiteral("photos"));
    EXPECT_EQ(draft.prefix, QStringLiteral("mac/daily"));
    EXPECT_EQ(draft.endpoint, QStringLiteral("https://%1.r2.cloudflarestorage.com").arg(r2Account));
    // The second run, caused by that change of the field, alters nothing further.
    const ProviderFormDraft settled = draft;
    draft.syncAfterR2AccountEdit();
    EXPECT_EQ(draft, settled);

    // Typed bucket and prefix stay.
    draft = draftFor(P::cloudflareR2);
    // Each field is judged by itself. The typed bucket stays although the address names another,
    // and the empty prefix still takes "mac" from that address. The address also works without a
    // scheme.
    draft.bucket = QStringLiteral("typed");
    draft.r2AccountID = QStringLiteral("%1.r2.cloudflarestorage.com/photos/mac").arg(r2Account);
    draft.syncAfterR2AccountEdit();
    EXPECT_EQ(draft.bucket, QStringLiteral("typed"));
    EXPECT_EQ(draft.prefix, QStringLiteral("mac"));

    draft = draftFor(P::awsS3);
    // An account ID in a draft of another preset must not produce an endpoint.
    draft.r2AccountID = r2Account;
    const ProviderFormDraft before = draft;
    draft.syncAfterR2AccountEdit();
    EXPECT_EQ(draft, before);
}

// The bucket field takes a plain name or a whole address, and the sync has to tell them apart
// first. A bucket name may contain dots like a host name, so dots alone must not make it an
// address.
TEST(ProviderFormDraftTest, BucketSyncActsOnPastedAddressesOnly)
{
    // A plain bucket name is left alone, also one with dots.
    for (const char *name : {"photos", "my.bucket.name", "halvet-backups-2024"}) {
        ProviderFormDraft draft = draftFor(P::awsS3);
        draft.bucket = QString::fromUtf8(name);
        const ProviderFormDraft before = draft;
        draft.syncAfterBucketEdit();
        EXPECT_EQ(draft, before) << name;
    }

    // A regional address replaces a typed region, synthesizes the endpoint, leaves the bucket.
    ProviderFormDraft aws = draftFor(P::awsS3);
    // The typed region has to lose, because bucket, region and endpoint must describe the same
    // place. The endpoint expected below is the one of eu-west-1, so it is derived after the
    // region has been replaced.
    aws.region = QStringLiteral("us-east-1");
    aws.bucket = QStringLiteral("https://my-bucket.s3.eu-west-1.amazonaws.com/laptop");
    aws.syncAfterBucketEdit();
    EXPECT_EQ(aws.bucket, QStringLiteral("my-bucket"));
    EXPECT_EQ(aws.region, QStringLiteral("eu-west-1"));
    EXPECT_EQ(aws.endpoint, S3BackendConfig::synthesizedEndpointURL(P::awsS3, QStringLiteral("eu-west-1"), {}));
    EXPECT_EQ(aws.prefix, QStringLiteral("laptop"));

    // An address from which no bucket can be read stays in the field, where it counts as filled.
    ProviderFormDraft noBucket = draftFor(P::tencentCOS);
    // The host names a region but no bucket, and there is no path. What can be read is still used,
    // so the region becomes ap-shanghai while the text in the bucket field stays.
    noBucket.bucket = QStringLiteral("https://cos.ap-shanghai.myqcloud.com");
    noBucket.syncAfterBucketEdit();
    EXPECT_EQ(noBucket.bucket, QStringLiteral("https://cos.ap-shanghai.myqcloud.com"));
    EXPECT_EQ(noBucket.region, QStringLiteral("ap-shanghai"));

    // Self-hosted: the endpoint comes from the address.
    ProviderFormDraft custom = draftFor(P::customS3);
    // The host cannot contain the bucket here, so it is read from the path: "photos" is the bucket
    // and "mac" the prefix. The http scheme and the port stay in the endpoint.
    custom.bucket = QStringLiteral("http://10.0.0.2:9000/photos/mac");
    custom.syncAfterBucketEdit();
    EXPECT_EQ(custom.endpoint, QStringLiteral("http://10.0.0.2:9000"));
    EXPECT_EQ(custom.bucket, QStringLiteral("photos"));
    EXPECT_EQ(custom.prefix, QStringLiteral("mac"));

    // R2: the account fills an empty account field and the endpoint follows it.
    ProviderFormDraft r2 = draftFor(P::cloudflareR2);
    r2.bucket = QStringLiteral("https://%1.r2.cloudflarestorage.com/photos/mac").arg(r2Account);
    r2.syncAfterBucketEdit();
    EXPECT_EQ(r2.r2AccountID, r2Account);
    EXPECT_EQ(r2.endpoint, QStringLiteral("https://%1.r2.cloudflarestorage.com").arg(r2Account));
    EXPECT_EQ(r2.bucket, QStringLiteral("photos"));
    EXPECT_EQ(r2.prefix, QStringLiteral("mac"));
    // A typed account stays.
    r2 = draftFor(P::cloudflareR2);
    r2.r2AccountID = QStringLiteral("typed");
    // An endpoint that matches no account, so that any rewriting would show. The endpoint is only
    // derived when the address supplies the account; here the address names another account and
    // just its bucket is taken.
    r2.endpoint = QStringLiteral("kept");
    r2.bucket = QStringLiteral("https://%1.r2.cloudflarestorage.com/photos").arg(r2Account);
    r2.syncAfterBucketEdit();
    EXPECT_EQ(r2.r2AccountID, QStringLiteral("typed"));
    EXPECT_EQ(r2.endpoint, QStringLiteral("kept"));
    EXPECT_EQ(r2.bucket, QStringLiteral("photos"));

    ProviderFormDraft sftp = draftFor(P::sftp);
    // A valid S3 address, so it is the SFTP preset alone that must hold the sync back.
    sftp.bucket = QStringLiteral("https://b.s3.amazonaws.com");
    const ProviderFormDraft before = sftp;
    sftp.syncAfterBucketEdit();
    EXPECT_EQ(sftp, before);
}

// One profile serves for all kinds of location: its backend is exchanged and a new draft is made
// from it each time. The constructor turns stored values into field texts and, for a region-driven
// preset, fills in what an incomplete record lacks.
TEST(ProviderFormDraftTest, FillsFromAStoredLocation)
{
    RepositoryProfile profile;
    profile.name = QStringLiteral("Offsite");
    profile.autoBackupOnMount = true;
    profile.s3AccessKeyIDHint = QStringLiteral("AKIAHINT");
    profile.backend = RepositoryBackend::s3(S3BackendConfig(P::awsS3, QString(), QString(), QStringLiteral("b"),
                                                            QStringLiteral("p"), S3BucketLookupStyle::dns, 5));
    // The normalising constructor fills the region; a stored record may hold none.
    S3BackendConfig empty = *profile.backend.s3Config();
    // Setting the members directly does not run the constructor again, so region and endpoint
    // really stay empty in this record.
    empty.region.clear();
    empty.endpointURL.clear();
    profile.backend = RepositoryBackend::s3(empty);

    ProviderFormDraft aws(profile);
    EXPECT_EQ(aws.preset, P::awsS3);
    EXPECT_EQ(aws.displayName, QStringLiteral("Offsite"));
    EXPECT_TRUE(aws.autoBackupOnMount);
    // A stored AWS record without a region is given us-west-2, and the endpoint is derived from
    // that region, so the two always agree in the form.
    EXPECT_EQ(aws.region, QStringLiteral("us-west-2"));
    EXPECT_EQ(aws.endpoint, S3BackendConfig::synthesizedEndpointURL(P::awsS3, QStringLiteral("us-west-2"), {}));
    EXPECT_EQ(aws.accessKeyID, QStringLiteral("AKIAHINT"));
    EXPECT_EQ(aws.bucket, QStringLiteral("b"));
    EXPECT_EQ(aws.prefix, QStringLiteral("p"));
    EXPECT_EQ(aws.bucketLookup, S3BucketLookupStyle::dns);
    // The profile holds just a hint of the access key ID and no secret, so the field starts empty.
    // This is why validity has an edit mode that does without it.
    EXPECT_TRUE(aws.secretAccessKey.isEmpty());

    // A custom location keeps its endpoint and region, even empty ones.
    empty.preset = P::customS3;
    // The same emptied record with another preset, so any difference in the result comes from the
    // preset.
    profile.backend = RepositoryBackend::s3(empty);
    // Without a hint the access key field is an empty text.
    profile.s3AccessKeyIDHint.reset();
    ProviderFormDraft custom(profile);
    EXPECT_EQ(custom.endpoint, QString());
    EXPECT_EQ(custom.region, QString());
    EXPECT_EQ(custom.accessKeyID, QString());

    profile.backend = RepositoryBackend::s3(S3BackendConfig::cloudflareR2(r2Account, QStringLiteral("b")));
    ProviderFormDraft r2(profile);
    EXPECT_EQ(r2.r2AccountID, r2Account);
    EXPECT_EQ(r2.region, QStringLiteral("auto"));
    EXPECT_EQ(r2.endpoint, profile.backend.s3Config()->endpointURL);

    // No key path is given, which the form shows as an empty text. The port number becomes text,
    // as the field is typed by hand.
    profile.backend = RepositoryBackend::sftp(SFTPBackendConfig(QStringLiteral("nas"), 2222, QStringLiteral("u"),
                                                                QStringLiteral("/p"), SFTPAuthMethod::password));
    ProviderFormDraft sftp(profile);
    EXPECT_EQ(sftp.preset, P::sftp);
    EXPECT_EQ(sftp.sftpPort, QStringLiteral("2222"));
    EXPECT_EQ(sftp.sftpAuthMethod, SFTPAuthMethod::password);
    EXPECT_EQ(sftp.sftpKeyPath, QString());
    // The password is not part of the profile. The form is complete as an edit of the stored
    // location, but would not be for a new one.
    EXPECT_TRUE(sftp.isConnectionValid(true));
    EXPECT_FALSE(sftp.isConnectionValid(false));

    profile.backend = RepositoryBackend::local(QStringLiteral("~/Backups"));
    ProviderFormDraft local(profile);
    EXPECT_EQ(local.preset, P::local);
    EXPECT_EQ(local.localPath, QStringLiteral("~/Backups"));
}

// Unlike the constructor, apply changes a draft that already exists. The kit's values replace the
// matching fields, and fields its kind of location does not use keep what they held, like the SFTP
// host here.
TEST(ProviderFormDraftTest, FillsFromARecoveryKit)
{
    ParsedRecoveryKit kit;
    kit.repositoryName = QStringLiteral("Kit");
    kit.masterKey = QStringLiteral("key");
    kit.s3AccessKeyIDHint = QStringLiteral("AKIDKIT");
    kit.backend = RepositoryBackend::s3(S3BackendConfig::rustFS(QStringLiteral("https://s3.lan:9000"), QStringLiteral("b")));
    // Starting from SFTP means the preset, too, has to come from the kit.
    ProviderFormDraft draft = draftFor(P::sftp);
    draft.sftpHost = QStringLiteral("kept");
    draft.apply(kit);
    EXPECT_EQ(draft.preset, P::rustFS);
    EXPECT_EQ(draft.displayName, QStringLiteral("Kit"));
    EXPECT_EQ(draft.endpoint, QStringLiteral("https://s3.lan:9000"));
    EXPECT_EQ(draft.accessKeyID, QStringLiteral("AKIDKIT"));
    EXPECT_EQ(draft.sftpHost, QStringLiteral("kept"));

    // A kit of a region-driven location that names no region leaves the region for the user,
    // unlike a stored location, which takes the preset's default (a kit used to claim us-west-2).
    S3BackendConfig noRegion = S3BackendConfig::awsS3(QStringLiteral("eu-west-1"), QStringLiteral("b"));
    // Only the region is removed; the endpoint was still made for eu-west-1. It has to be kept as
    // the kit has it, and the region must not be read back out of it.
    noRegion.region.clear();
    kit.backend = RepositoryBackend::s3(noRegion);
    draft.apply(kit);
    EXPECT_EQ(draft.preset, P::awsS3);
    EXPECT_EQ(draft.region, QString());
    EXPECT_EQ(draft.endpoint, noRegion.endpointURL);
    // With the endpoint gone as well, nothing may be made up in its place: both fields stay empty,
    // where the constructor would have filled both.
    noRegion.endpointURL.clear();
    kit.backend = RepositoryBackend::s3(noRegion);
    draft.apply(kit);
    EXPECT_EQ(draft.region, QString());
    EXPECT_EQ(draft.endpoint, QString());
    EXPECT_FALSE(draft.isConnectionValid(false));

    // A kit without a connection description keeps the preset and the fields.
    kit.backend.reset();
    draft = completeDraft(P::awsS3);
    ProviderFormDraft expected = draft;
    draft.apply(kit);
    // Name and access key ID are taken from the kit even when it describes no connection.
    // Everything else must equal the draft as it was.
    expected.displayName = QStringLiteral("Kit");
    expected.accessKeyID = QStringLiteral("AKIDKIT");
    EXPECT_EQ(draft, expected);
    // This hint is present but empty. It counts as no hint, so it must not wipe out the key the
    // user typed.
    kit.s3AccessKeyIDHint = QString();
    draft.accessKeyID = QStringLiteral("typed");
    draft.apply(kit);
    EXPECT_EQ(draft.accessKeyID, QStringLiteral("typed"));
}

// The keys a probe showed belong to the server probed: another host or port pins nothing. A
// stored location's known-hosts file stays in every case.
TEST(ProviderFormDraftTest, ProbedHostKeysArePinnedOnlyForTheProbedServer)
{
    // The test never looks into this text. The same value goes in as a probed key and is expected
    // back as a pinned one.
    const QString key = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIN4AreODd5iSADRbZsC4eGvoISlHb");
    const struct
    {
        const char *host;
        const char *port;
        // Whether the typed host and port still name the probed server. The pattern "nas.local"
        // has no port and stands for port 22, so an empty port and "22" both match it and "2222"
        // does not. " NAS.local " matches because blanks and letter case are ignored.
        bool pinned;
    } cases[] = {
        {"nas.local", "", true}, {" NAS.local ", "22", true}, {"nas.local", "2222", false}, {"nas2.local", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + c.port);
        ProviderFormDraft draft;
        draft.applyDefaults(StorageProviderPreset::sftp, AppLanguage::en);
        draft.sftpHost = QString::fromUtf8(c.host);
        draft.sftpPort = QString::fromUtf8(c.port);
        draft.sftpUser = QStringLiteral("bob");
        draft.sftpPath = QStringLiteral("/srv/restic");
        // Key and pattern are set by hand in place of a real probe. The two belong together, as
        // the pattern records which server the key came from.
        draft.sftpProbedHostKeys = {key};
        draft.sftpProbedHostPattern = QStringLiteral("nas.local");
        draft.sftpKnownHostsFile = QStringLiteral("/kh/stored");
        const SFTPBackendConfig config = *draft.buildBackend().sftpConfig();
        // A key of another server leads to an empty list, not to a failure to build the backend.
        EXPECT_EQ(config.pinnedHostKeys, c.pinned ? QStringList{key} : QStringList());
        EXPECT_EQ(config.knownHostsFilePath, std::optional<QString>(QStringLiteral("/kh/stored")));
    }
}

// The scanned fingerprint and the drive switch must each be enough to make two drafts unequal.
// Otherwise the before-and-after comparisons in the other tests could miss a change to one of
// them.
TEST(ProviderFormDraftTest, EveryFieldTakesPartInEquality)
{
    ProviderFormDraft a;
    ProviderFormDraft b;
    b.scannedFingerprint = QStringLiteral("x");
    EXPECT_NE(a, b);
    // Makes both equal again, so that the switch is the only difference in the second check.
    b = a;
    b.autoBackupOnMount = true;
    EXPECT_NE(a, b);
}

} // namespace
} // namespace halvet
