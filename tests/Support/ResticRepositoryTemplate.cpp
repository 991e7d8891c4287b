/*
 * Initialises one restic repository as a template and gives tests copies of its files, so that a
 * copy needs no restic run of its own. shared() gives the template, or null when restic is not
 * executable, in which case unavailableReason() says why. A copy gets its own folder with
 * repository, password file, cache and work folder, and what a test does there does not touch the
 * template.
 */
#include "ResticRepositoryTemplate.h"

#include "SharedTestResource.h"
#include "TestPaths.h"
#include "TestServerProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <filesystem>
#include <stdexcept>

namespace halvet::test {

namespace {

const QString repositoryName = QStringLiteral("repo");

void writePasswordFile(const QString &path, const QString &password)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    // Access is narrowed to the owner before the password is written, not after.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(password.toUtf8());
}

} // namespace

// An empty string means that restic is there; shared() relies on this.
QString ResticRepositoryTemplate::unavailableReason()
{
    const QString restic = TestPaths::resticExecutable();
    if (!QFileInfo(restic).isExecutable())
        return QStringLiteral("restic is not installed at %1: no template repository").arg(restic);
    return {};
}

ResticRepositoryTemplate *ResticRepositoryTemplate::shared()
{
    return sharedTestResource<ResticRepositoryTemplate>([]() -> std::unique_ptr<ResticRepositoryTemplate> {
        if (!unavailableReason().isEmpty())
            return nullptr;
        return std::unique_ptr<ResticRepositoryTemplate>(new ResticRepositoryTemplate());
    });
}

ResticRepositoryTemplate::ResticRepositoryTemplate()
{
    if (!m_folder.isValid())
        throw std::runtime_error("cannot create a folder for the template repository");
    // A random 64-bit number in base 36 has at most 13 digits, so the password has at most 18
    // characters.
    m_password = QStringLiteral("tmpl-") + QString::number(QRandomGenerator::system()->generate64(), 36);
    const QDir folder(m_folder.path());
    const QString passwordFile = folder.filePath(QStringLiteral("password"));
    writePasswordFile(passwordFile, m_password);
    // restic gets the password through a file named in its environment, which keeps it off the
    // command line.
    runSetupTool(TestPaths::resticExecutable(),
                 {QStringLiteral("init"), QStringLiteral("--json"), QStringLiteral("--repo"), folder.filePath(repositoryName)},
                 {{QStringLiteral("RESTIC_PASSWORD_FILE"), passwordFile},
                  {QStringLiteral("RESTIC_CACHE_DIR"), folder.filePath(QStringLiteral("cache"))}},
                 std::chrono::seconds(120));
}

ResticRepositoryTemplate::Copy ResticRepositoryTemplate::makeCopy() const
{
    Copy copy;
    // Shared ownership: Copy objects copied from this one use the same folder, which is removed
    // when the last of them goes.
    copy.m_folder = std::make_shared<QTemporaryDir>();
    // The copied key files open only with the password the template was initialised with, so a
    // copy cannot choose its own.
    copy.m_password = m_password;
    if (!copy.m_folder->isValid())
        throw std::runtime_error("cannot create a folder for a repository copy");
    std::error_code error;
    // The target does not exist yet, so the template's content lands directly in it and not in a
    // subfolder. The error code form lets the failure be thrown below with its context.
    std::filesystem::copy(QFile::encodeName(QDir(m_folder.path()).filePath(repositoryName)).toStdString(),
                          QFile::encodeName(copy.repositoryPath()).toStdString(), std::filesystem::copy_options::recursive, error);
    if (error)
        throw std::runtime_error("cannot copy the template repository: " + error.message());
    // The password file and the cache are made anew, because only the repository folder was
    // copied.
    writePasswordFile(copy.passwordFile(), m_password);
    QDir().mkpath(copy.cacheDirectory());
    QDir().mkpath(copy.workFolder());
    return copy;
}

QString ResticRepositoryTemplate::Copy::repositoryPath() const
{
    return QDir(m_folder->path()).filePath(repositoryName);
}

QString ResticRepositoryTemplate::Copy::cacheDirectory() const
{
    return QDir(m_folder->path()).filePath(QStringLiteral("cache"));
}

QString ResticRepositoryTemplate::Copy::password() const
{
    return m_password;
}

QString ResticRepositoryTemplate::Copy::passwordFile() const
{
    return QDir(m_folder->path()).filePath(QStringLiteral("password"));
}

QString ResticRepositoryTemplate::Copy::workFolder() const
{
    return QDir(m_folder->path()).filePath(QStringLiteral("work"));
}

// Enough for a restic process to find repository, password and cache without further options. The
// paths hold only while a Copy keeps the folder alive.
QMap<QString, QString> ResticRepositoryTemplate::Copy::resticEnvironment() const
{
    return {{QStringLiteral("RESTIC_REPOSITORY"), repositoryPath()},
            {QStringLiteral("RESTIC_PASSWORD_FILE"), passwordFile()},
            {QStringLiteral("RESTIC_CACHE_DIR"), cacheDirectory()}};
}

} // namespace halvet::test
