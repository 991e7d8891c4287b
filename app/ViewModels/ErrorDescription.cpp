#include "ErrorDescription.h"

#include "Engine/ResticEngineError.h"

namespace halvet {

QString describeError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        // Every error of the core carries its English description as what().
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

std::optional<QUuid> repositoryOfCoordinatorError(const std::exception_ptr &error, CoordinatorError::Kind kind)
{
    try {
        std::rethrow_exception(error);
    } catch (const CoordinatorError &coordinatorError) {
        if (coordinatorError.kind() == kind)
            return coordinatorError.repositoryID();
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<int> stoppingSignal(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ResticEngineError &engineError) {
        if (engineError.kind() == ResticEngineError::Kind::stoppedBySignal)
            return engineError.exitStatus();
    } catch (...) {
    }
    return std::nullopt;
}

QString stoppedBySignalText(int signal, AppLanguage language)
{
    const QString number = QString::number(signal);
    const QString name = ResticEngineError::signalName(signal);
    if (language == AppLanguage::zhHans)
        return QStringLiteral("restic 在完成前被信号 ") + number + QStringLiteral("（") + name + QStringLiteral("）终止");
    return ResticEngineError::stoppedBySignal(QStringLiteral("restic"), signal).description();
}

} // namespace halvet
