/*
 * Turns messages into redacted one-line records, appends them to one private file, and reads them
 * back as records or a report. Both append calls build the line on the calling thread; append
 * writes it there, while appendAsync hands it to the serial queue. Either way writeLineToDisk
 * creates the file if needed, appends, then trims, all under m_lock. Loading drains the queue
 * before it takes that lock. lineText and parseLine are two halves of one format and must change
 * together.
 */
#include "DiagnosticLogStore.h"

#include "Platform/PosixFile.h"
#include "Platform/PrivateFolders.h"
#include "Platform/ThreadLabel.h"
#include "Platform/XdgBaseDirectories.h"
#include "Security/SecretRedactor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace halvet {

namespace {

QString defaultLogFile()
{
    return XdgBaseDirectories::stateHome() + QStringLiteral("/Halvet/halvet-diagnostics.log");
}

// The file is split into records at line feeds, so a message kept on two lines would come back cut
// short.
QString singleLine(QString text)
{
    // The pair goes first, so that it becomes one space and not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

QString lineText(const DiagnosticLogRecord &record)
{
    return DiagnosticLogStore::formatISO8601Static(record.timestamp) + QStringLiteral(" [")
        + DiagnosticLogRecord::tag(record.level) + QStringLiteral("] ") + record.message;
}

// Opens the log itself, never a file that a link in its place points to.
int openLog(const QString &path, int flags)
{
    // O_NONBLOCK keeps a pipe at this path from stalling the caller until its other end is opened.
    return PosixFile::open(QFile::encodeName(path).constData(), flags | O_NOFOLLOW | O_NONBLOCK, 0600);
}

// Creates the log when it is missing and makes it private; only a regular file is touched.
void createPrivateLog(const QString &path)
{
    const int descriptor = openLog(path, O_WRONLY | O_CREAT);
    if (descriptor < 0)
        return;
    struct stat info {};
    // Works on the open descriptor, so check and change hit the same file even if the path is
    // replaced meanwhile. The mode given to open applies just to a new file, hence the fchmod.
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode))
        ::fchmod(descriptor, 0600);
    ::close(descriptor);
}

} // namespace

// The floor keeps rolling useful: half the cap is then at least 256 bytes, while a cap of 0 would
// empty the file after each write.
DiagnosticLogStore::DiagnosticLogStore(const std::optional<QString> &logFileURL, qint64 maxBytes)
    : m_logFileURL(logFileURL ? *logFileURL : defaultLogFile())
    , m_maxBytes(std::max<qint64>(512, maxBytes))
    , m_ioQueue(ThreadLabel::forOwner(QStringLiteral(".diagnostic-log.io")))
{
}

DiagnosticLogStore::~DiagnosticLogStore()
{
    flush();
}

// Redacts on the calling thread, before anything is queued, so the returned record and the bytes
// in line hold the same text. line is an output and includes the closing line feed.
DiagnosticLogRecord DiagnosticLogStore::makeRecord(DiagnosticLogRecord::Level level, const QString &message,
                                                   const QDateTime &timestamp, const QStringList &extraSecrets,
                                                   QByteArray &line) const
{
    const DiagnosticLogRecord record{QUuid::createUuid(), timestamp, level, sanitizedMessage(message, extraSecrets)};
    line = lineText(record).toUtf8() + '\n';
    return record;
}

QString DiagnosticLogStore::sanitizedMessage(const QString &message, const QStringList &extraSecrets)
{
    return singleLine(SecretRedactor::redactPatterns(message, extraSecrets));
}

// Does not wait for lines queued by appendAsync, so this line may reach the file ahead of them;
// call flush first where order matters.
DiagnosticLogRecord DiagnosticLogStore::append(DiagnosticLogRecord::Level level, const QString &message,
                                               const QDateTime &timestamp, const QStringList &extraSecrets)
{
    QByteArray line;
    const DiagnosticLogRecord record = makeRecord(level, message, timestamp, extraSecrets, line);
    writeLineToDisk(line);
    return record;
}

DiagnosticLogRecord DiagnosticLogStore::appendAsync(DiagnosticLogRecord::Level level, const QString &message,
                                                    const QDateTime &timestamp, const QStringList &extraSecrets)
{
    QByteArray line;
    const DiagnosticLogRecord record = makeRecord(level, message, timestamp, extraSecrets, line);
    m_ioQueue.async([this, line] { writeLineToDisk(line); });
    return record;
}

// An empty job run synchronously on the serial queue returns once the jobs before it are done. It
// must not be called with m_lock held: those jobs need the lock, and neither side would go on.
void DiagnosticLogStore::flush()
{
    m_ioQueue.sync([] {});
}

void DiagnosticLogStore::ensureFileExists()
{
    flush();
    std::lock_guard guard(m_lock);
    ensureFileExistsLocked();
}

void DiagnosticLogStore::writeLineToDisk(const QByteArray &line)
{
    std::lock_guard guard(m_lock);
    // Repeated for each line, so a log deleted while the program runs is made anew.
    ensureFileExistsLocked();
    const int descriptor = openLog(m_logFileURL, O_WRONLY | O_APPEND);
    if (descriptor >= 0) {
        qsizetype written = 0;
        // write may take fewer bytes than asked: of 100 bytes with a first result of 60, the next
        // call offers the last 40. An interrupted call is repeated; other failures give up the
        // rest of the line.
        while (written < line.size()) {
            const ssize_t result = ::write(descriptor, line.constData() + written, size_t(line.size() - written));
            if (result < 0 && errno == EINTR)
                continue;
            if (result <= 0)
                break;
            written += result;
        }
        ::close(descriptor);
    }
    enforceRollingCapLocked();
}

void DiagnosticLogStore::ensureFileExistsLocked()
{
    const QString folder = QFileInfo(m_logFileURL).absolutePath();
    PrivateFolders::make(folder); // a failure shows when the log is opened
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    createPrivateLog(m_logFileURL);
}

// The caller holds m_lock from the reading to the replacement, or a line appended in between by
// another thread would be lost.
void DiagnosticLogStore::enforceRollingCapLocked()
{
    // QSaveFile would replace the file behind a link: a link is left alone.
    const QFileInfo info(m_logFileURL);
    if (info.isSymLink() || !info.isFile())
        return;
    const qint64 size = info.size();
    if (size <= m_maxBytes)
        return;
    QFile file(m_logFileURL);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    file.close();

    // With a cap of 512 and a file of 600 bytes, start is 344 and the last 256 bytes stay. Going
    // down to half the cap leaves room for more lines before the next rewrite.
    const qint64 start = std::max<qint64>(0, content.size() - m_maxBytes / 2);
    QByteArray tail = content.mid(start);
    const qsizetype firstLineFeed = tail.indexOf('\n');
    // The cut can land inside a line, so everything up to the first line feed goes too, unless
    // that would leave nothing.
    if (firstLineFeed >= 0 && firstLineFeed + 1 < tail.size())
        tail.remove(0, firstLineFeed + 1);

    // QSaveFile replaces the log on commit, so a failed or short write leaves the old one whole.
    QSaveFile rolled(m_logFileURL);
    if (rolled.open(QIODevice::WriteOnly) && rolled.write(tail) == tail.size())
        rolled.commit();
    else
        rolled.cancelWriting();
    createPrivateLog(m_logFileURL);
}

// Walks back from the end of the file; limit counts records kept, not lines seen. With INFO,
// ERROR, INFO, WARN in the file, errorsOnly and a limit of 2 give WARN, then ERROR. Newest means
// last in the file; timestamps are not compared.
QList<DiagnosticLogRecord> DiagnosticLogStore::loadRecordsForReport(bool errorsOnly, int limit)
{
    if (limit < 1)
        return {};
    flush();
    QString text;
    {
        std::lock_guard guard(m_lock);
        QFile file(m_logFileURL);
        if (file.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(file.readAll());
    }
    QList<DiagnosticLogRecord> records;
    if (text.isEmpty())
        return records;
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend() && records.size() < limit; ++it) {
        std::optional<DiagnosticLogRecord> record = parseLine(*it);
        if (!record || (errorsOnly && !record->isWarningOrError()))
            continue;
        records.append(std::move(*record));
    }
    return records;
}

QString DiagnosticLogStore::formatReport(const QList<DiagnosticLogRecord> &records, bool errorsOnly,
                                         const QString &appVersion, const QString &engineVersion,
                                         const QString &osVersion, bool hasFullDiskAccess,
                                         const QStringList &extraSecrets)
{
    // Filtered here too, so the entry count in the header matches the lines below it whatever the
    // caller passes.
    QList<DiagnosticLogRecord> retained;
    for (const DiagnosticLogRecord &record : records) {
        if (!errorsOnly || record.isWarningOrError())
            retained.append(record);
    }
    QStringList lines{
        QStringLiteral("# Halvet Redacted Diagnostic Log"),
        QStringLiteral("# Generated: ") + formatISO8601Static(QDateTime::currentDateTimeUtc()),
        QStringLiteral("# Halvet: ") + appVersion + QStringLiteral(" | restic: ") + engineVersion,
        QStringLiteral("# Linux: ") + osVersion,
        QStringLiteral("# File Access: ")
            + (hasFullDiskAccess ? QStringLiteral("granted") : QStringLiteral("not_granted")),
        QStringLiteral("# Filter: ") + (errorsOnly ? QStringLiteral("warnings_and_errors_only") : QStringLiteral("all"))
            + QStringLiteral(" | Entries: ") + QString::number(retained.size()),
        QString(),
    };
    if (retained.isEmpty()) {
        lines.append(errorsOnly ? QStringLiteral("# (No warnings or backup errors recorded.)")
                                : QStringLiteral("# (No activity log entries recorded yet.)"));
    } else {
        for (const DiagnosticLogRecord &record : retained)
            lines.append(lineText(record));
    }
    // Redacts the whole text once more, so secrets named now are also looked for in the header and
    // in older records.
    return SecretRedactor::redactPatterns(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'), extraSecrets);
}

QString DiagnosticLogStore::formatISO8601Static(const QDateTime &time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// Splits at the first two spaces. In "2025-03-04T05:06:07.089Z [WARN] disk full" they are at 24
// and 31, so the tag part is "[WARN]" and the message starts at 32. The file holds no id, so each
// reading makes a new one and two readings of a line do not compare equal.
std::optional<DiagnosticLogRecord> DiagnosticLogStore::parseLine(const QString &line)
{
    if (!line.contains(QStringLiteral(" [")) || !line.contains(QStringLiteral("] ")))
        return std::nullopt;
    const qsizetype firstSpace = line.indexOf(QLatin1Char(' '));
    const qsizetype secondSpace = firstSpace < 0 ? -1 : line.indexOf(QLatin1Char(' '), firstSpace + 1);
    if (secondSpace < 0)
        return std::nullopt;

    QString tagPart = line.mid(firstSpace + 1, secondSpace - firstSpace - 1);
    while (tagPart.startsWith(QLatin1Char('[')) || tagPart.startsWith(QLatin1Char(']')))
        tagPart.remove(0, 1);
    while (tagPart.endsWith(QLatin1Char('[')) || tagPart.endsWith(QLatin1Char(']')))
        tagPart.chop(1);
    const std::optional<DiagnosticLogRecord::Level> level = DiagnosticLogRecord::levelFromTag(tagPart);
    if (!level)
        return std::nullopt;
    // A line whose time cannot be read is no record: stamping it with the time of reading would
    // put an old line among the newest ones.
    const std::optional<QDateTime> timestamp = parseISO8601Timestamp(line.left(firstSpace));
    if (!timestamp)
        return std::nullopt;
    return DiagnosticLogRecord{QUuid::createUuid(), *timestamp, *level, line.mid(secondSpace + 1)};
}

std::optional<QDateTime> DiagnosticLogStore::parseISO8601Timestamp(const QString &text)
{
    // Extended form with a zone designator; fractional seconds optional.
    static const QRegularExpression shape(QStringLiteral(
        "^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(?:\\.\\d{1,9})?(?:Z|[+-]\\d{2}:\\d{2})$"));
    // Checked first because Qt's ISO parser also takes looser text, such as a time without a zone,
    // which it reads as local time. A month of 13 passes this pattern and fails at isValid.
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toUTC();
}

} // namespace halvet
