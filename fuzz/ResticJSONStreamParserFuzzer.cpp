// restic's JSON output: the whole-output readers, the line events of backup and restore, the
// line buffer that cuts the stream into lines, and the payload excerpts of decoding errors.
// Properties: nothing but ResticEngineError is thrown; a secret the caller names never shows in
// an error (of a reader given the secrets) or an excerpt; the line buffer cuts the same lines however the bytes arrive.

#include "Engine/NDJSONLineBuffer.h"
#include "Engine/ResticEngineError.h"
#include "Engine/ResticJSONStreamParser.h"
#include "FuzzInput.h"

using namespace halvet;

namespace {

const QString secret = QStringLiteral("fuzz-S3CR3T-value");

template <typename Read>
void read(Read read)
{
    try {
        read();
    } catch (const ResticEngineError &) {
    }
}

// For the readers that are given the secrets.
template <typename Read>
void readWithoutLeak(Read read)
{
    try {
        read();
    } catch (const ResticEngineError &error) {
        fuzz::check(!error.description().contains(secret), "a named secret never shows in an error", error.description());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    const QStringList secrets{secret};

    read([&] { ResticJSONStreamParser::parseVersion(input); });
    read([&] { ResticJSONStreamParser::parseInitResult(input); });
    read([&] { ResticJSONStreamParser::parseSnapshots(input); });
    read([&] { ResticJSONStreamParser::parseFindMatches(input); });
    readWithoutLeak([&] { ResticJSONStreamParser::decode<QList<ResticNode>>(input, QStringLiteral("find"), secrets); });
    const QString excerpt = ResticJSONStreamParser::payloadExcerpt(input, secrets);
    fuzz::check(!excerpt.contains(secret), "a named secret never shows in an excerpt", excerpt);

    NDJSONLineBuffer whole;
    QStringList lines = whole.append(input);
    if (const auto last = whole.flush())
        lines.append(*last);

    // The same bytes in pieces of a size the input chooses.
    NDJSONLineBuffer pieces;
    QStringList pieceLines;
    const qsizetype step = size > 0 ? 1 + data[0] % 64 : 1;
    for (qsizetype at = 0; at < input.size(); at += step)
        pieceLines += pieces.append(QByteArrayView(input).sliced(at, std::min(step, input.size() - at)));
    if (const auto last = pieces.flush())
        pieceLines.append(*last);
    fuzz::check(lines == pieceLines, "the line buffer cuts the same lines however the bytes arrive");

    for (const QString &line : std::as_const(lines)) {
        readWithoutLeak([&] { ResticJSONStreamParser::parseBackupEvent(line, secrets); });
        readWithoutLeak([&] { ResticJSONStreamParser::parseRestoreEvent(line, secrets); });
    }
    return 0;
}
