/*
 * Parses a recovery kit on a worker thread and posts the outcome to the guard object, and words
 * the notice shown after a form is filled.
 */
#include "RecoveryKitAutofill.h"

#include "Security/RecoveryKitPDFParser.h"

namespace halvet {

void RecoveryKitAutofill::read(WorkerThreads &workers, QPointer<QObject> guard, const QString &path, Done done)
{
    // The closure owns its copies of the path and the callback, since it runs after read() may
    // have returned. It ignores the stop token, so a parse once begun is not cut short.
    const auto work = [guard, path, done = std::move(done)](std::stop_token) {
        std::optional<ParsedRecoveryKit> kit;
        QString failure;
        try {
            // If parse throws, kit stays empty and failure takes the exception's text; otherwise
            // failure stays empty.
            kit = RecoveryKitPDFParser::parse(path);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
        WorkerThreads::post(guard, [kit, failure, done](QObject &) { done(kit, failure); });
    };
    workers.start(work);
}

QString RecoveryKitAutofill::notice(StorageProviderPreset preset, AppLanguage language, bool fieldsBelow)
{
    // The field's position matters only for S3 presets; others get the notice without a request
    // for a key.
    if (isS3Family(preset) && fieldsBelow)
        return localized(language, QStringLiteral("✓ 已从恢复文档填入仓库参数与主密钥；请补填下方的 Secret Access Key。"),
                         QStringLiteral("✓ Autofilled repository config and Master Key from Recovery Kit PDF; enter "
                                        "your Secret Access Key below."));
    if (isS3Family(preset))
        return localized(language, QStringLiteral("✓ 已从恢复文档填入仓库参数与主密钥；请补填上方的 Secret Access Key。"),
                         QStringLiteral("✓ Autofilled repository config and Master Key from Recovery Kit PDF; enter "
                                        "your Secret Access Key above."));
    return localized(language, QStringLiteral("✓ 已从恢复文档填入仓库参数与主密钥。"),
                     QStringLiteral("✓ Autofilled repository config and Master Key from Recovery Kit PDF."));
}

} // namespace halvet
