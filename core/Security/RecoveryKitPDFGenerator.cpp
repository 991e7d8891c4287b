/*
 * Lays out the recovery kit as a PDF in memory and saves it. exportPDF asks generatePDFData for
 * the finished bytes and then hands them to AtomicFile; generatePDFData draws from the top of the
 * page down with a falling y, through PageCanvas, which turns bottom-left coordinates into the
 * painter's top-left ones. The wrap functions and keyTypesetting settle how many lines a value
 * takes, and those counts set the box heights and the page break, so text must be wrapped before
 * the box around it is drawn. qrCandidates and commandLines turn the same payload into QR contents
 * and shell commands.
 */
#include "RecoveryKitPDFGenerator.h"

#include "Documents/DocumentLibrary.h"
#include "Localization/AppLanguage.h"
#include "Platform/AtomicFile.h"
#include "Platform/GraphemeClusters.h"
#include "Security/MasterKeyGenerator.h"
#include "Security/QRPayloadJSON.h"
#include "Security/RecoveryKitError.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace halvet {

const QString RecoveryKitPDFGenerator::kRepositoryNameLabel = QStringLiteral("Repository Name:");
const QString RecoveryKitPDFGenerator::kStorageProviderLabel = QStringLiteral("Storage Provider:");
const QString RecoveryKitPDFGenerator::kResticURILabel = QStringLiteral("Restic URI:");
const QString RecoveryKitPDFGenerator::kRepositoryIDLabel = QStringLiteral("Repository ID:");
const QString RecoveryKitPDFGenerator::kKeyFingerprintLabel = QStringLiteral("Key Fingerprint:");
const QString RecoveryKitPDFGenerator::kCryptoSuiteLabel = QStringLiteral("Crypto Suite:");
const QString RecoveryKitPDFGenerator::kS3RegionLabel = QStringLiteral("S3 Region:");
const QString RecoveryKitPDFGenerator::kS3AddressingLabel = QStringLiteral("S3 Addressing:");
const QString RecoveryKitPDFGenerator::kS3AccessKeyIDLabel = QStringLiteral("S3 Access Key ID:");
const QString RecoveryKitPDFGenerator::kMasterKeyHeading = QStringLiteral("2. MASTER ENCRYPTION KEY");
const QString RecoveryKitPDFGenerator::kMasterKeyLabel = QStringLiteral("Master Key (exact string used by restic / scrypt):");
const QString RecoveryKitPDFGenerator::kRestoreHeading = QStringLiteral("3. EMERGENCY RESTORE WITH STANDARD UPSTREAM RESTIC (ANY OS)");
const QString RecoveryKitPDFGenerator::kNoVendorLockInPrefix = QStringLiteral("No vendor lock-in");

namespace {

// US Letter in points. With 44 points kept free on both sides the content is 612 - 88 = 524 wide
// and ends at x = 568.
constexpr double kPageWidth = 612;
constexpr double kPageHeight = 792;
constexpr double kLeft = 44;
constexpr double kContentWidth = kPageWidth - 2 * kLeft;
constexpr double kRight = kLeft + kContentWidth;

const QColor kInk = QColor::fromRgbF(0.09f, 0.11f, 0.14f);
const QColor kMuted = QColor::fromRgbF(0.38f, 0.42f, 0.48f);
const QColor kAccent = QColor::fromRgbF(0.11f, 0.38f, 0.82f);
const QColor kAlert = QColor::fromRgbF(0.72f, 0.15f, 0.15f);
const QColor kPanel = QColor::fromRgbF(0.96f, 0.97f, 0.99f);
const QColor kBorder = QColor::fromRgbF(0.80f, 0.84f, 0.90f);
const QColor kWarningFill = QColor::fromRgbF(1.00f, 0.96f, 0.95f);

enum class Face { regular, bold, mono, monoBold };

// The second family is the fallback when the first is not installed. Without kerning each glyph
// keeps its own advance, whatever its neighbour.
QFont font(Face face, double size)
{
    const bool mono = face == Face::mono || face == Face::monoBold;
    QFont result;
    result.setFamilies(mono ? QStringList{QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Helvetica")}
                            : QStringList{QStringLiteral("DejaVu Sans"), QStringLiteral("Helvetica")});
    result.setPointSizeF(size);
    result.setBold(face == Face::bold || face == Face::monoBold);
    result.setKerning(false);
    return result;
}

// Draws in the page's own coordinates: points, origin at the bottom left.
class PageCanvas
{
public:
    explicit PageCanvas(QPainter &painter)
        : m_painter(painter)
    {
    }

    // y is the text's baseline, measured up from the bottom edge. The painter counts down from the
    // top, so y = 744 is drawn at 792 - 744 = 48.
    void text(const QString &line, double x, double y, Face face, double size, const QColor &color)
    {
        m_painter.setFont(font(face, size));
        m_painter.setPen(color);
        m_painter.drawText(QPointF(x, kPageHeight - y), line);
    }

    // x and y name the lower left corner, while QRectF wants the upper left, hence the height is
    // subtracted as well: a box 52 high at y = 647 starts at 792 - 647 - 52 = 93 from the top.
    void rectangle(double x, double y, double width, double height, const QColor &fill, const QColor &stroke,
                   double lineWidth)
    {
        m_painter.setPen(QPen(stroke, lineWidth));
        m_painter.setBrush(fill);
        m_painter.drawRect(QRectF(x, kPageHeight - y - height, width, height));
        // The painter keeps its brush between calls; clearing it stops a later shape from being
        // filled with this colour.
        m_painter.setBrush(Qt::NoBrush);
    }

    void line(double x1, double y1, double x2, double y2, const QColor &color, double lineWidth)
    {
        m_painter.setPen(QPen(color, lineWidth));
        m_painter.drawLine(QPointF(x1, kPageHeight - y1), QPointF(x2, kPageHeight - y2));
    }

    void image(const QImage &picture, double x, double y, double width, double height)
    {
        // Smoothing would blend black and white at the module edges when the picture is scaled,
        // and a QR code needs them sharp.
        m_painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        m_painter.drawImage(QRectF(x, kPageHeight - y - height, width, height), picture);
    }

private:
    QPainter &m_painter;
};

// Makes one double-quoted shell word. The surrounding quotes are also what the "!" replacement in
// shellEscape relies on, since it closes and reopens them.
QString quoted(const QString &value)
{
    return QLatin1Char('"') + RecoveryKitPDFGenerator::shellEscape(value) + QLatin1Char('"');
}

QString isoUTC(const QDateTime &time)
{
    // The quoted T and Z are literal characters, not format fields, so the time has to be
    // converted to UTC first for the "Z" to be true.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// "v0.18.0" for a version restic reported; a version that is not known reads as such.
QString versionText(const QString &version)
{
    // The empty check must come first, because front() needs at least one character.
    if (version.isEmpty() || !version.front().isDigit())
        return QStringLiteral("version unknown");
    return QLatin1Char('v') + version;
}

// Called once for each page, just before the page is left or the painter ends. Its baseline at 26
// is the lower bound that the layout above has to stay clear of.
void drawFooter(PageCanvas &canvas)
{
    canvas.text(QStringLiteral("Halvet Backup (") + RecoveryKitPDFGenerator::productWebsite()
                    + QStringLiteral(") — Powered by unmodified open-source restic (")
                    + RecoveryKitPDFGenerator::resticWebsite() + QStringLiteral(", BSD-2-Clause)."),
                kLeft, 26, Face::regular, 8.3, kMuted);
}

} // namespace

QString RecoveryKitPDFGenerator::resticWebsite()
{
    return QStringLiteral("https://restic.net");
}

QString RecoveryKitPDFGenerator::productWebsite()
{
    return officialWebsiteURL(AppLanguage::en).toString();
}

// Counts Unicode scalars rather than UTF-16 units, so a character stored as a surrogate pair is
// measured once. Two CJK ideographs followed by "-1" give 2 + 2 + 1 + 1 = 6 columns.
int RecoveryKitPDFGenerator::displayWidth(const QString &text)
{
    int width = 0;
    for (const uint scalar : text.toUcs4())
        width += scalar >= 0x2E80 ? 2 : 1;
    return width;
}

RecoveryKitPDFGenerator::KeyTypesetting RecoveryKitPDFGenerator::keyTypesetting(const QString &key)
{
    const int width = displayWidth(key);
    if (width <= 120)
        return {11.2, 16.5, 32};
    if (width <= 280)
        return {9.2, 13.5, 39};
    if (width <= 560)
        return {7.6, 11.0, 47};
    return {6.4, 9.2, 56};
}

// The order of the replacements matters. Backslashes are doubled first, or the ones added by the
// later steps would be doubled too and stop escaping. The "!" comes last, because the quotes and
// the backslash it inserts are shell syntax and must not be escaped themselves. Inside quotes, a!b
// ends up as "a"\!"b", which the shell reads as one word.
QString RecoveryKitPDFGenerator::shellEscape(const QString &value)
{
    QString escaped = value;
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    escaped.replace(QLatin1Char('$'), QStringLiteral("\\$"));
    escaped.replace(QLatin1Char('`'), QStringLiteral("\\`"));
    // An interactive shell expands "!" even inside double quotes, and a backslash there would
    // stay in the value: the "!" is escaped outside the quotes instead.
    escaped.replace(QLatin1Char('!'), QStringLiteral("\"\\!\""));
    return escaped;
}

// Splits without adding or dropping a character, so the joined pieces give the value back. It
// counts grapheme clusters, which keeps a base letter and its combining marks together. With
// maxChars 10, "s3:host/bucket-a" is searched backwards from index 9, finds "/" at index 7 and
// becomes "s3:host/" and "bucket-a". An empty value returns one empty piece, so its row still
// takes up a line on the page.
QStringList RecoveryKitPDFGenerator::wrapMonospaceToken(const QString &text, int maxChars)
{
    QStringList rest = GraphemeClusters::split(text);
    if (rest.size() <= maxChars)
        return {text};
    QStringList pieces;
    while (!rest.isEmpty()) {
        if (rest.size() <= maxChars) {
            pieces.append(rest.join(QString()));
            break;
        }
        qsizetype cut = maxChars;
        // Stops before index 0: a separator at the very start would give a piece of one character.
        // When no separator is found, cut stays at maxChars.
        for (qsizetype index = maxChars - 1; index > 0; --index) {
            if (rest[index] == QLatin1String("/") || rest[index] == QLatin1String("-")) {
                cut = index + 1;
                break;
            }
        }
        pieces.append(rest.mid(0, cut).join(QString()));
        rest = rest.mid(cut);
    }
    return pieces;
}

// Fills a line until the next character would pass maxColumns, then breaks after the last hyphen
// and carries the rest over. With 32 columns and a key in groups of four, six groups with their
// hyphens take 30 columns and two more characters fit; the next one overflows, so the line ends
// after 30 and those two characters start the following line. Nothing marks a break, so the lines
// joined together are the exact key.
QStringList RecoveryKitPDFGenerator::wrapKeyForBox(const QString &key, int maxColumns)
{
    if (key.isEmpty())
        return {QString()};
    QStringList lines;
    QStringList current;
    int width = 0;
    qsizetype lastHyphen = -1;
    for (const QString &character : GraphemeClusters::split(key)) {
        const int characterWidth = displayWidth(character);
        // The check for an empty line lets a character wider than maxColumns be placed anyway,
        // instead of producing empty lines.
        if (!current.isEmpty() && width + characterWidth > maxColumns) {
            if (lastHyphen < 0) {
                lines.append(current.join(QString()));
                current.clear();
            } else {
                lines.append(current.mid(0, lastHyphen + 1).join(QString()));
                current = current.mid(lastHyphen + 1);
            }
            width = 0;
            lastHyphen = -1;
            // The carried characters already take up room on the new line, so their width and any
            // hyphen among them are counted again before the next character is added.
            for (qsizetype index = 0; index < current.size(); ++index) {
                width += displayWidth(current[index]);
                if (current[index] == QLatin1String("-"))
                    lastHyphen = index;
            }
        }
        current.append(character);
        width += characterWidth;
        if (character == QLatin1String("-"))
            lastHyphen = current.size() - 1;
    }
    if (!current.isEmpty())
        lines.append(current.join(QString()));
    return lines;
}

// Inside double quotes or outside them, the shell removes a backslash together with the line end
// after it, so the pieces rejoin into the original command. For the same reason the following
// lines are not indented: inside quotes the spaces would become part of the value. With maxChars
// 98 a cut piece has up to 96 characters plus its backslash.
QStringList RecoveryKitPDFGenerator::wrapShellLine(const QString &line, int maxChars)
{
    QStringList rest = GraphemeClusters::split(line);
    if (rest.size() <= maxChars)
        return {line};
    QStringList lines;
    while (!rest.isEmpty()) {
        if (rest.size() <= maxChars) {
            lines.append(rest.join(QString()));
            break;
        }
        qsizetype cut = std::max(maxChars - 2, 1);
        // A piece that ends in an odd run of backslashes ends with an escaping one: the
        // continuation backslash would pair with it instead, and the escaped character would
        // lose its escape. Move that backslash to the next line.
        qsizetype backslashes = 0;
        while (backslashes < cut && rest[cut - 1 - backslashes] == QLatin1String("\\"))
            ++backslashes;
        // Three trailing backslashes are an escaped one and an escaping one, so the cut moves back
        // by one; two are complete and stay. The limit on cut leaves at least one character in the
        // piece, without which the loop would not end.
        if (backslashes % 2 == 1 && cut > 1)
            --cut;
        lines.append(rest.mid(0, cut).join(QString()) + QLatin1Char('\\'));
        rest = rest.mid(cut);
    }
    return lines;
}

std::optional<QImage> RecoveryKitPDFGenerator::makeResilientQRCodeImage(const QStringList &candidates)
{
    // Without the module that makes QR codes the kit is written without one, as it is when
    // none fits.
    const DocumentLibrary *library = DocumentLibrary::shared();
    if (!library)
        return std::nullopt;
    const struct
    {
        DocumentLibrary::QRErrorCorrection level;
        int maxModules;
    } attempts[] = {{DocumentLibrary::QRErrorCorrection::medium, 115}, {DocumentLibrary::QRErrorCorrection::low, 185}};

    // Both correction levels are tried before moving to the next candidate, so fuller content at
    // low correction wins over shorter content at medium. Callers therefore list the candidates
    // from most to least content.
    for (const QString &candidate : candidates) {
        const QByteArray bytes = candidate.toUtf8();
        for (const auto &attempt : attempts) {
            const QImage code = library->makeQRCode(bytes, attempt.level);
            if (code.isNull() || code.width() > attempt.maxModules)
                continue;
            const int modules = code.width();
            // Whole pixels per module keep the modules equal in size: 115 modules give 600 / 115 =
            // 5 and an image 575 pixels wide, 185 give 3 and 555.
            const int scale = std::max(2, 600 / modules);
            QImage image(modules * scale, modules * scale, QImage::Format_Mono);
            if (image.isNull())
                continue;
            // Index 0 is white and 1 is black. The fill makes the whole image white, so the loops
            // have to set just the dark modules.
            image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
            image.fill(0);
            for (int row = 0; row < modules; ++row) {
                for (int column = 0; column < modules; ++column) {
                    if (code.pixelIndex(column, row) != 1)
                        continue;
                    for (int y = row * scale; y < (row + 1) * scale; ++y)
                        for (int x = column * scale; x < (column + 1) * scale; ++x)
                            image.setPixel(x, y, 1);
                }
            }
            return image;
        }
    }
    return std::nullopt;
}

QStringList RecoveryKitPDFGenerator::qrCandidates(const RecoveryKitPayload &payload)
{
    QRPayloadJSON full;
    full.key = payload.masterKey;
    full.uri = payload.resticRepositoryURI;
    full.region = payload.s3Region;
    if (payload.s3BucketLookup)
        full.lookup = rawValue(*payload.s3BucketLookup);
    full.name = payload.repositoryName;

    // Keeps the key, region and lookup style. The address and the name can be long, and dropping
    // them leaves a smaller code.
    QRPayloadJSON reduced = full;
    reduced.uri.reset();
    reduced.name.reset();

    // The last candidate is the plain key and not JSON, so whatever reads the code must accept
    // both forms.
    return {QString::fromUtf8(full.toJson()), QString::fromUtf8(reduced.toJson()), payload.masterKey};
}

// Builds the command block as separate lines, where an empty string stands for a blank line.
// Values from the payload go through quoted(), apart from the lookup style, which is one of two
// fixed words here. The S3 options are collected once and appended to both restic commands.
QStringList RecoveryKitPDFGenerator::commandLines(const RecoveryKitPayload &payload)
{
    QStringList lines;
    QString options;
    if (payload.resticRepositoryURI.startsWith(QLatin1String("s3:"))) {
        lines << QStringLiteral("export AWS_ACCESS_KEY_ID=")
                     + quoted(payload.s3AccessKeyIDHint.value_or(QStringLiteral("<YOUR_S3_ACCESS_KEY_ID>")));
        // Always a placeholder: the secret does not come from the payload, and the user fills it
        // in by hand.
        lines << QStringLiteral("export AWS_SECRET_ACCESS_KEY=\"<YOUR_S3_SECRET_ACCESS_KEY>\"");
        if (payload.s3Region && !payload.s3Region->isEmpty()) {
            lines << QStringLiteral("export AWS_DEFAULT_REGION=") + quoted(*payload.s3Region);
            options += QStringLiteral(" -o s3.region=") + quoted(*payload.s3Region);
        }
        // Other lookup styles add no option here, although the metadata table prints whichever
        // style is set.
        if (payload.s3BucketLookup == S3BucketLookupStyle::dns || payload.s3BucketLookup == S3BucketLookupStyle::path)
            options += QStringLiteral(" -o s3.bucket-lookup=") + rawValue(*payload.s3BucketLookup);
    }
    // Quoting comes before wrapping, because wrapShellLine has to see the escapes in order not to
    // cut through one.
    lines << wrapShellLine(QStringLiteral("export RESTIC_REPOSITORY=") + quoted(payload.resticRepositoryURI), 98);
    lines << QString();
    lines << QStringLiteral("# 1. Verify & list all snapshots (paste the Master Key above when prompted):");
    lines << QStringLiteral("restic snapshots") + options;
    lines << QString();
    lines << QStringLiteral("# 2. Restore the latest snapshot into ~/Halvet-Restored:");
    lines << QStringLiteral("restic restore latest --target ~/Halvet-Restored") + options;
    return lines;
}

// Draws the page from top to bottom, with y as the position of the next item. Each section
// subtracts what it used, so a change to one distance moves everything below it.
QByteArray RecoveryKitPDFGenerator::generatePDFData(const RecoveryKitPayload &payload)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        throw RecoveryKitError::pdfContextCreationFailed();
    {
        // The writer and the painter live in this inner block so that both are gone before the
        // bytes are returned. The painter is declared second and thus destroyed first, which also
        // holds when an exception leaves the block.
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::Letter));
        // PageCanvas subtracts from the full page height, which is right only if the painter's
        // origin is the corner of the sheet; a margin would shift everything.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72); // one device unit per point
        writer.setCreator(QString());
        QPainter painter;
        if (!painter.begin(&writer))
            throw RecoveryKitError::pdfContextCreationFailed();
        PageCanvas canvas(painter);

        double y = 744;
        canvas.text(QStringLiteral("HALVET EMERGENCY RECOVERY KIT"), kLeft, y, Face::bold, 17.5, kInk);
        y -= 17;
        canvas.text(QStringLiteral("Offline Zero-Lock-In Backup Credentials  |  Generated ") + isoUTC(payload.generatedAt),
                    kLeft, y, Face::regular, 9.2, kMuted);
        y -= 12;
        canvas.line(kLeft, y, kRight, y, kAccent, 1.5);

        y -= 16;
        canvas.rectangle(kLeft, y - 52, kContentWidth, 52, kWarningFill, kAlert, 0.8);
        canvas.text(QStringLiteral("KEEP THIS DOCUMENT SECRET & OFFLINE"), 56, y - 15, Face::bold, 9.8, kAlert);
        canvas.text(QStringLiteral("Halvet uses zero-knowledge AES-256-CTR + Poly1305 encryption. Store this sheet in a safe place;"),
                    56, y - 29, Face::regular, 8.6, kInk);
        canvas.text(QStringLiteral("nobody (including Halvet) can decrypt or recover your backups without the Master Key below."),
                    56, y - 42, Face::regular, 8.6, kInk);

        y -= 70;
        canvas.text(QStringLiteral("1. REPOSITORY METADATA"), kLeft, y, Face::bold, 10.8, kAccent);
        y -= 16;
        QList<std::pair<QString, QString>> rows{
            {kRepositoryNameLabel, payload.repositoryName},
            {kStorageProviderLabel, payload.providerName},
            {kResticURILabel, payload.resticRepositoryURI},
            {kRepositoryIDLabel, payload.repositoryID.value_or(QStringLiteral("(Verify via `restic snapshots`)"))},
            {kKeyFingerprintLabel, QStringLiteral("SHA256:") + MasterKeyGenerator::keyFingerprint(payload.masterKey)},
            {kCryptoSuiteLabel, QStringLiteral("AES-256-CTR + Poly1305-AES + scrypt (restic ")
                                    + versionText(payload.resticVersion) + QLatin1Char(')')},
        };
        if (payload.s3Region && !payload.s3Region->isEmpty())
            rows.append({kS3RegionLabel, *payload.s3Region});
        if (payload.s3BucketLookup)
            rows.append({kS3AddressingLabel, rawValue(*payload.s3BucketLookup)});
        if (payload.s3AccessKeyIDHint && !payload.s3AccessKeyIDHint->isEmpty())
            rows.append({kS3AccessKeyIDLabel, *payload.s3AccessKeyIDHint});
        for (const auto &[label, value] : rows) {
            canvas.text(label, 48, y, Face::bold, 9, kMuted);
            // At 8.8 points a monospaced character is roughly 5.3 wide, so 72 of them starting at
            // x = 162 end near 542, inside the right edge at 568.
            const QStringList pieces = wrapMonospaceToken(value, 72);
            for (qsizetype index = 0; index < pieces.size(); ++index) {
                canvas.text(pieces[index], 162, y, Face::mono, 8.8, kInk);
                // Lines of the same value are 12 apart, and 14 follow the last one to set off the
                // next label.
                y -= index + 1 < pieces.size() ? 12 : 14;
            }
        }

        y -= 8;
        canvas.text(kMasterKeyHeading, kLeft, y, Face::bold, 10.8, kAccent);
        y -= 12;
        const double top = y;
        const KeyTypesetting typesetting = keyTypesetting(payload.masterKey);
        const QStringList keyLines = wrapKeyForBox(payload.masterKey, typesetting.columns);
        // The 48 covers the label and the padding: the first key line sits 40 below the top, with
        // 8 to spare. The minimum of 130 leaves 15 above and below the 100-point QR code. Two
        // lines at 16.5 need 81 and get 130; five need 130.5 and make the box grow.
        const double boxHeight = std::max(double(keyLines.size()) * typesetting.lineHeight + 48, 130.0);
        canvas.rectangle(kLeft, top - boxHeight, kContentWidth, boxHeight, kPanel, kBorder, 1.0);
        canvas.text(kMasterKeyLabel, 58, top - 22, Face::regular, 8.5, kMuted);
        for (qsizetype index = 0; index < keyLines.size(); ++index)
            canvas.text(keyLines[index], 58, top - 40 - double(index) * typesetting.lineHeight, Face::monoBold,
                        typesetting.fontSize, kInk);

        // Centred vertically in the box, 16 points from its right edge. Without an image the kit
        // is still complete, since the key is printed as text.
        if (const std::optional<QImage> code = makeResilientQRCodeImage(qrCandidates(payload)))
            canvas.image(*code, kRight - 100 - 16, top - boxHeight + (boxHeight - 100) * 0.5, 100, 100);

        y = top - boxHeight - 18;
        // Keeps the restore section in one piece. From y = 235 the heading and intro take 27
        // points and ten command lines take 10 x 12.5 + 18 = 143, so the box ends at 65, above the
        // footer. More lines need a higher limit.
        if (y < 235) {
            drawFooter(canvas);
            if (!writer.newPage())
                throw RecoveryKitError::pdfContextCreationFailed();
            y = kPageHeight - 52;
        }

        canvas.text(kRestoreHeading, kLeft, y, Face::bold, 10.8, kAccent);
        y -= 15;
        canvas.text(kNoVendorLockInPrefix + QStringLiteral(": install stock open-source `restic` (") + resticWebsite()
                        + QStringLiteral(") on macOS, Linux, or Windows:"),
                    kLeft, y, Face::regular, 8.7, kMuted);
        y -= 12;
        const double commandTop = y;
        const QStringList commands = commandLines(payload);
        const double commandHeight = double(commands.size()) * 12.5 + 18;
        canvas.rectangle(kLeft, commandTop - commandHeight, kContentWidth, commandHeight, kPanel, kBorder, 1.0);
        for (qsizetype index = 0; index < commands.size(); ++index) {
            const QString &command = commands[index];
            // A blank line draws nothing but keeps its slot, because the position comes from the
            // index.
            if (command.isEmpty())
                continue;
            canvas.text(command, 56, commandTop - 15 - 12.5 * double(index), Face::mono, 7.9,
                        command.startsWith(QLatin1Char('#')) ? kMuted : kInk);
        }

        drawFooter(canvas);
        // Ending explicitly, rather than in the destructor, lets a failure be reported before the
        // bytes are used.
        if (!painter.end())
            throw RecoveryKitError::pdfContextCreationFailed();
    }
    return bytes;
}

// The whole PDF is made in memory first, so a drawing error is thrown before any folder or file is
// touched.
void RecoveryKitPDFGenerator::exportPDF(const RecoveryKitPayload &payload, const QString &destination)
{
    const QByteArray bytes = generatePDFData(payload);

    const QFileInfo target(destination);
    // Creates missing parent folders; a folder that is already there is not an error. The path is
    // passed in the file system's own encoding.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(target.absolutePath()).toStdString()));

    AtomicFile file;
    if (const int error = file.create(target.absoluteFilePath()))
        throw RecoveryKitError::fileWriteFailed(QStringLiteral("Cannot create temporary PDF file (errno %1)").arg(error));
    if (file.write(bytes) != 0)
        throw RecoveryKitError::fileWriteFailed(QStringLiteral("Incomplete write to temporary Recovery Kit PDF"));
    // The destination gets its new content at this step. A failure in the steps before it throws
    // without replacing a kit that is already there.
    if (const int error = file.commit())
        throw RecoveryKitError::fileWriteFailed(QStringLiteral("Failed to finalize PDF at destination (errno %1)").arg(error));
}

} // namespace halvet
