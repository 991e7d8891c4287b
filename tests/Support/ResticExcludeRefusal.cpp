/*
 * Runs restic's own backup command with the patterns as excludes and reads the refused ones from
 * its JSON error message. Success means that none was refused, and a failure without the expected
 * message becomes an exception.
 */
#include "ResticExcludeRefusal.h"

#include "ResticRepositoryTemplate.h"
#include "ResticTestRepository.h"
#include "TestPaths.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>
#include <stdexcept>

namespace halvet::test {

QStringList ResticExcludeRefusal::refusedOf(const QStringList &patterns)
{
    ResticRepositoryTemplate *repositoryTemplate = ResticRepositoryTemplate::shared();
    if (!repositoryTemplate)
        throw std::runtime_error(ResticRepositoryTemplate::unavailableReason().toStdString());
    const ResticRepositoryTemplate::Copy copy = repositoryTemplate->makeCopy();
    const QString source = QDir(copy.workFolder()).filePath(QStringLiteral("source"));
    ResticTestRepository::writeFile(source + QStringLiteral("/file.txt"), "x");

    QStringList arguments{QStringLiteral("backup"), QStringLiteral("--json"), QStringLiteral("-q")};
    for (const QString &pattern : patterns)
        arguments << QStringLiteral("--exclude") << pattern;
    // The "--" ends the options, so the source is taken as a path.
    arguments << QStringLiteral("--") << source;
    QProcess restic;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QMap<QString, QString> own = copy.resticEnvironment();
    // The copy's variables go in last and replace any of the same name that the test process
    // inherited.
    for (auto entry = own.cbegin(); entry != own.cend(); ++entry)
        environment.insert(entry.key(), entry.value());
    restic.setProcessEnvironment(environment);
    restic.start(TestPaths::resticExecutable(), arguments);
    if (!restic.waitForFinished(120000) || restic.exitStatus() != QProcess::NormalExit)
        throw std::runtime_error("restic did not finish");
    if (restic.exitCode() == 0)
        return {};

    // {"message_type":"exit_error","code":1,"message":"Fatal: --exclude: invalid pattern(s) provided:\n[a\nb["}
    static const QLatin1String heading("Fatal: --exclude: invalid pattern(s) provided:\n");
    const QString errors = QString::fromUtf8(restic.readAllStandardError());
    for (const QString &line : errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // A line that is not a JSON object yields an empty message here and is skipped.
        const QString message = QJsonDocument::fromJson(line.toUtf8()).object().value(QStringLiteral("message")).toString();
        if (!message.startsWith(heading))
            continue;
        // After the heading comes one pattern per line: "[a\nb[" gives "[a" and "b[".
        const QStringList named = message.mid(heading.size()).split(QLatin1Char('\n'));
        const QSet<QString> refused(named.cbegin(), named.cend());
        QStringList inOrder;
        // Walks the given patterns to restore their order: for "b[", "*.tmp", "[a" with the two
        // above refused, the result is "b[", "[a". A pattern given twice appears twice.
        for (const QString &pattern : patterns) {
            if (refused.contains(pattern))
                inOrder.append(pattern);
        }
        return inOrder;
    }
    // Reached when no line carried the heading, for instance when the repository could not be
    // opened.
    throw std::runtime_error("restic failed otherwise: " + errors.toStdString());
}

} // namespace halvet::test
