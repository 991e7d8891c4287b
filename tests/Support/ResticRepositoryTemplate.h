#pragma once

#include <QMap>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace halvet::test {

// A local restic repository made once per test executable (restic init takes about 3 s) and
// copied for each test that needs an empty repository. Copies share the template's repository
// id, so each copy comes with a cache folder of its own.
class ResticRepositoryTemplate
{
public:
    // A private copy of the template, removed with this object.
    class Copy
    {
    public:
        QString repositoryPath() const;  // the repository folder (its restic address)
        QString cacheDirectory() const;  // this copy's own restic cache folder
        QString password() const;        // the repository password
        QString passwordFile() const;    // a 0600 file holding the password
        QString workFolder() const;      // an empty scratch folder beside the repository
        // RESTIC_REPOSITORY, RESTIC_PASSWORD_FILE and RESTIC_CACHE_DIR for a restic child.
        QMap<QString, QString> resticEnvironment() const;

    private:
        friend class ResticRepositoryTemplate;
        std::shared_ptr<QTemporaryDir> m_folder;
        QString m_password;
    };

    // The template of this test executable, made on first use; nullptr when restic is not
    // installed (see unavailableReason()). Throws std::runtime_error when restic init fails.
    static ResticRepositoryTemplate *shared();
    static QString unavailableReason();

    // A fresh copy. Throws std::runtime_error when the copy cannot be made.
    Copy makeCopy() const;
    QString password() const { return m_password; }

    ResticRepositoryTemplate(const ResticRepositoryTemplate &) = delete;
    ResticRepositoryTemplate &operator=(const ResticRepositoryTemplate &) = delete;

private:
    ResticRepositoryTemplate();

    QTemporaryDir m_folder;
    QString m_password;
};

} // namespace halvet::test
