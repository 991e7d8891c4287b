/*
 * Finds the restic executable to run and reads facts about a binary file. candidatePaths() lists
 * the places in order of precedence, and resolveExecutableURL() settles on the first that exists,
 * throwing if that one cannot be executed or if none exists. The checksum and architecture readers
 * take a path of their own and share the small read helpers. sha256Hex() throws when the file
 * cannot be read, while elfArchitectures() and recordedSHA256() then return an empty answer.
 */
#include "ResticBinaryLocator.h"

#include "ResticEngineError.h"
#include "Platform/InstallTree.h"
#include "Platform/PosixFile.h"
#include "Platform/UniqueFd.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace halvet {

namespace {

constexpr qsizetype hashChunk = 1'048'576;
constexpr qsizetype headerRead = 4096;

UniqueFd openForReading(const QString &path)
{
    return UniqueFd(PosixFile::open(QFile::encodeName(path).constData(), O_RDONLY));
}

// Reads up to `size` bytes; 0 at end of file, -1 on error (errno set).
qsizetype readSome(const UniqueFd &file, char *buffer, qsizetype size)
{
    ssize_t got;
    // A signal can interrupt read() before it delivers data; that says nothing about the file, so
    // the call is repeated.
    do {
        got = ::read(file.get(), buffer, static_cast<size_t>(size));
    } while (got < 0 && errno == EINTR);
    return got;
}

QString machineName(quint16 machine)
{
    switch (machine) {
    case 62: // EM_X86_64
        return QStringLiteral("x86_64");
    case 183: // EM_AARCH64
        return QStringLiteral("arm64");
    case 3: // EM_386
        return QStringLiteral("i386");
    case 40: // EM_ARM
        return QStringLiteral("arm");
    default:
        // An unlisted machine is still reported by its number: 243 becomes "0xf3".
        return QStringLiteral("0x") + QString::number(machine, 16);
    }
}

} // namespace

ResticBinaryLocator::ResticBinaryLocator(std::optional<QString> explicitURL)
    : m_explicitURL(std::move(explicitURL))
{
}

// Order is precedence: the explicit path, the environment variable, the installed place beside the
// program, then the build tree's copies.
QStringList ResticBinaryLocator::candidatePaths(const QString &applicationDirPath) const
{
    QStringList candidates;
    if (m_explicitURL)
        candidates.append(*m_explicitURL);
    const QString fromEnvironment = qEnvironmentVariable("HALVET_RESTIC_PATH");
    // A relative value is fixed against the current folder now, so the result and any error
    // message hold a full path.
    if (!fromEnvironment.isEmpty())
        candidates.append(QFileInfo(fromEnvironment).absoluteFilePath());
    // A program in /usr/bin looks for /usr/libexec/halvet/restic. The ".." is removed from the
    // text alone, without following links.
    candidates.append(QDir::cleanPath(applicationDirPath + QStringLiteral("/../libexec/halvet/restic")));
    // Places below the current folder count only for a program run from the build tree; an
    // installed one would otherwise depend on where it was started.
    if (!runsFromBuildTree(applicationDirPath))
        return candidates;
    const QString workingFolder = QDir::currentPath();
    candidates.append(workingFolder + QStringLiteral("/Resources/Binaries/restic"));
    candidates.append(QDir::cleanPath(workingFolder + QStringLiteral("/../../Resources/Binaries/restic")));
    return candidates;
}

bool ResticBinaryLocator::runsFromBuildTree(const QString &applicationDirPath)
{
    return InstallTree::isInBuildTree(applicationDirPath);
}

QString ResticBinaryLocator::resolveExecutableURL(const QString &applicationDirPath) const
{
    const QStringList candidates = candidatePaths(applicationDirPath);
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (!info.exists())
            continue;
        // isFile() is needed beside access(), as a directory with search permission passes X_OK
        // too.
        if (info.isFile() && ::access(QFile::encodeName(candidate).constData(), X_OK) == 0)
            return candidate;
        // The search stops here instead of trying the next place, so a wrong explicit or
        // environment path is reported and not silently replaced by another restic.
        throw ResticEngineError::binaryNotExecutable(candidate);
    }
    throw ResticEngineError::binaryNotFound(candidates);
}

QString ResticBinaryLocator::resolveExecutableURL() const
{
    return resolveExecutableURL(QCoreApplication::applicationDirPath());
}

QString ResticBinaryLocator::sha256Hex(const QString &path)
{
    const UniqueFd file = openForReading(path);
    if (!file.isOpen())
        throw std::system_error(errno, std::generic_category(), QFile::encodeName(path).toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reading in pieces of 1 MiB keeps memory use the same for a file of any size.
    QByteArray chunk(hashChunk, Qt::Uninitialized);
    for (;;) {
        const qsizetype got = readSome(file, chunk.data(), chunk.size());
        if (got < 0)
            throw std::system_error(errno, std::generic_category(), QFile::encodeName(path).toStdString());
        if (got == 0)
            break;
        // Only the bytes just read are hashed; the rest of the chunk is uninitialised or left over
        // from the previous round.
        hash.addData(QByteArrayView(chunk.constData(), got));
    }
    return QString::fromLatin1(hash.result().toHex());
}

// The list holds one name for an ELF file with a known byte order and is empty for anything else,
// an unreadable file included.
QStringList ResticBinaryLocator::elfArchitectures(const QString &path)
{
    const UniqueFd file = openForReading(path);
    if (!file.isOpen())
        return {};
    QByteArray header(headerRead, Qt::Uninitialized);
    const qsizetype got = readSome(file, header.data(), header.size());
    // e_ident (16 bytes), e_type (2), e_machine (2).
    if (got < 20 || !header.startsWith("\x7f" "ELF"))
        return {};
    const auto *machineBytes = reinterpret_cast<const uchar *>(header.constData() + 18);
    quint16 machine;
    // The machine number is stored in the file's own byte order, which this byte tells: the bytes
    // 3E 00 read as little endian give 62, "x86_64".
    switch (header.at(5)) { // EI_DATA
    case 1:
        machine = qFromLittleEndian<quint16>(machineBytes);
        break;
    case 2:
        machine = qFromBigEndian<quint16>(machineBytes);
        break;
    default:
        return {};
    }
    return {machineName(machine)};
}

// Expects the checksum at the very start of a file named like the executable plus ".sha256"; a
// missing file or other content gives nullopt.
std::optional<QString> ResticBinaryLocator::recordedSHA256(const QString &executablePath)
{
    const UniqueFd file = openForReading(executablePath + QStringLiteral(".sha256"));
    if (!file.isOpen())
        return std::nullopt;
    QByteArray head(headerRead, Qt::Uninitialized);
    const qsizetype got = readSome(file, head.data(), head.size());
    if (got < 64)
        return std::nullopt;
    // Drops the uninitialised tail, so the checks below see only what was read.
    head.truncate(got);
    const QByteArray checksum = head.left(64);
    const bool hexadecimal = std::all_of(checksum.begin(), checksum.end(),
                                         [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
    // The checksum field ends the line or is followed by the blank before the file name.
    const bool fieldEnds = got == 64 || std::isspace(static_cast<unsigned char>(head.at(64))) != 0;
    // The blank after the field matters: a longer hexadecimal string, such as a SHA-512 of 128
    // digits, would otherwise pass by its first 64.
    if (!hexadecimal || !fieldEnds)
        return std::nullopt;
    // Lower case matches what sha256Hex() returns, so a record written in capitals can be compared
    // with it directly.
    return QString::fromLatin1(checksum).toLower();
}

} // namespace halvet
