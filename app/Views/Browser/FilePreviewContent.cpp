#include "FilePreviewContent.h"

#include "Documents/DocumentLibrary.h"

#include <QFile>
#include <QImageReader>
#include <QStringDecoder>

#include <algorithm>
#include <memory>

namespace halvet {
namespace {

using Content = FilePreviewContent;

// Largest picture a reader may allocate while decoding, in MiB.
constexpr int kImageAllocationLimitMiB = 256;
// Resolution a PDF page is rendered at, unless that makes a side longer than the maximum.
constexpr double kPdfDotsPerInch = 144;
// A file whose beginning holds a NUL byte is no text.
constexpr qsizetype kBinaryProbeBytes = 8192;

bool looksLikePdf(const QByteArray &head)
{
    // Readers accept the header anywhere in the first kilobyte.
    return head.left(1024).contains("%PDF-");
}

std::optional<Content> loadPdf(const QString &fileURL)
{
    const DocumentLibrary *library = DocumentLibrary::shared();
    const std::unique_ptr<PdfDocument> document = library ? library->openPdfFile(fileURL) : nullptr;
    if (!document || document->pageCount() < 1)
        return std::nullopt;

    Content content;
    content.kind = Content::Kind::pdf;
    const int pageCount = std::min(document->pageCount(), Content::kMaximumPages);
    for (int index = 0; index < pageCount; ++index) {
        // The page's size comes from the file: the resolution shrinks until the page fits.
        const QSizeF box = document->pageSize(index);
        const double longestSide = std::max(box.width(), box.height());
        if (!(longestSide >= 1))
            break;
        const double dotsPerInch = std::min(kPdfDotsPerInch, Content::kMaximumPageSide * 72.0 / longestSide);
        const QImage image = document->renderPage(index, dotsPerInch, true);
        if (image.isNull() || image.width() > Content::kMaximumPageSide + 2 || image.height() > Content::kMaximumPageSide + 2)
            break;
        content.pages.append(image);
    }
    if (content.pages.isEmpty())
        return std::nullopt;
    return content;
}

std::optional<Content> loadImage(const QString &fileURL)
{
    QImageReader reader(fileURL);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kImageAllocationLimitMiB);
    if (!reader.canRead())
        return std::nullopt;
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > Content::kMaximumPageSide || size.height() > Content::kMaximumPageSide))
        reader.setScaledSize(size.scaled(Content::kMaximumPageSide, Content::kMaximumPageSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    Content content;
    content.kind = Content::Kind::image;
    content.pages.append(image);
    return content;
}

std::optional<Content> loadText(const QByteArray &bytes, bool truncated)
{
    if (bytes.left(kBinaryProbeBytes).contains('\0'))
        return std::nullopt;
    // A cut through the last character is not an error: the decoder keeps it for more input.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    Content content;
    content.kind = Content::Kind::text;
    content.text = std::move(text);
    content.textIsTruncated = truncated;
    return content;
}

} // namespace

FilePreviewContent FilePreviewContent::load(const QString &fileURL)
{
    QFile file(fileURL);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(kMaximumTextBytes + 1);
    const bool truncated = head.size() > kMaximumTextBytes;
    file.close();

    std::optional<Content> content;
    if (looksLikePdf(head))
        content = loadPdf(fileURL);
    if (!content)
        content = loadImage(fileURL);
    if (!content)
        content = loadText(truncated ? head.left(kMaximumTextBytes) : head, truncated);
    return content.value_or(Content{});
}

} // namespace halvet
