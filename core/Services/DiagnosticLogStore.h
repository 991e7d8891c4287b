#pragma once

#include "DiagnosticLogRecord.h"

#include "Platform/SerialWorkQueue.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <mutex>
#include <optional>

namespace halvet {

// The activity record on disk: one redacted line per event,
//   2025-03-04T05:06:07.089Z [WARN] message
// in one UTF-8 file (mode 0600, in a 0700 folder) that rolls down to its newest half once it
// grows past the cap. Every operation may be called from any thread and none reports an error:
// what cannot be written or read is dropped.
class DiagnosticLogStore final
{
public:
    // No file: <XDG state home>/Halvet/halvet-diagnostics.log. The cap is at least 512 bytes.
    // Touches no file.
    explicit DiagnosticLogStore(const std::optional<QString> &logFileURL = std::nullopt, qint64 maxBytes = 10485760);

    // Writes the lines still queued before it goes.
    ~DiagnosticLogStore();

    DiagnosticLogStore(const DiagnosticLogStore &) = delete;
    DiagnosticLogStore &operator=(const DiagnosticLogStore &) = delete;

    const QString &logFileURL() const { return m_logFileURL; }
    qint64 maxBytes() const { return m_maxBytes; }
    // The writer thread's label.
    const QString &ioQueueLabel() const { return m_ioQueue.label(); }

    // Writes the line before returning.
    DiagnosticLogRecord append(DiagnosticLogRecord::Level level, const QString &message,
                               const QDateTime &timestamp = QDateTime::currentDateTimeUtc(),
                               const QStringList &extraSecrets = {});
    // Returns the record at once; the line is written on the writer thread, in call order. Lines
    // still queued when the store is destroyed are dropped (flush() first).
    DiagnosticLogRecord appendAsync(DiagnosticLogRecord::Level level, const QString &message,
                                    const QDateTime &timestamp = QDateTime::currentDateTimeUtc(),
                                    const QStringList &extraSecrets = {});
    // Returns when every line queued so far is written.
    void flush();
    // Waits for queued lines, then creates the folder and the file when missing and sets their modes.
    void ensureFileExists();

    // Up to `limit` records, newest first; with `errorsOnly` only warnings and errors.
    QList<DiagnosticLogRecord> loadRecordsForReport(bool errorsOnly, int limit);
    QList<DiagnosticLogRecord> loadRecentRecords(int limit) { return loadRecordsForReport(false, limit); }

    // The redacted report: a header, then the records in the given order (or a comment line).
    static QString formatReport(const QList<DiagnosticLogRecord> &records, bool errorsOnly, const QString &appVersion,
                                const QString &engineVersion, const QString &osVersion, bool hasFullDiskAccess,
                                const QStringList &extraSecrets);

    // A message as a record holds it: redacted and made one line.
    static QString sanitizedMessage(const QString &message, const QStringList &extraSecrets);

    static QString formatISO8601Static(const QDateTime &time);
    // One line of the file; nullopt for a line that is not one (its time included).
    static std::optional<DiagnosticLogRecord> parseLine(const QString &line);
    // The file's time form, with or without fractional seconds; nullopt when unreadable.
    static std::optional<QDateTime> parseISO8601Timestamp(const QString &text);

private:
    DiagnosticLogRecord makeRecord(DiagnosticLogRecord::Level level, const QString &message, const QDateTime &timestamp,
                                   const QStringList &extraSecrets, QByteArray &line) const;
    void writeLineToDisk(const QByteArray &line);
    void ensureFileExistsLocked();
    void enforceRollingCapLocked();

    const QString m_logFileURL;
    const qint64 m_maxBytes;
    std::mutex m_lock;
    // Last member: destroyed first, so no queued job outlives the fields it writes with.
    SerialWorkQueue m_ioQueue;
};

} // namespace halvet
