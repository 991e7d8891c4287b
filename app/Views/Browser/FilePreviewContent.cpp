#include "FilePreviewContent.h"

#include <QFile>
#include <QImageReader>
#include <QStringDecoder>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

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

void ignorePopplerMessage(const std::string &, void *)
{
}

std::optional<Content> loadPdf(const QString &fileURL)
{
    poppler::set_debug_error_function(ignorePopplerMessage, nullptr);
    const std::unique_ptr<poppler::document> document(
        poppler::document::load_from_file(QFile::encodeName(fileURL).toStdString()));
    if (!document || document->is_locked() || document->pages() < 1)
        return std::nullopt;

    Content content;
    content.kind = Content::Kind::pdf;
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_paper_color(0xffffffff);
    renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    const int pageCount = std::min(document->pages(), Content::kMaximumPages);
    for (int index = 0; index < pageCount; ++index) {
        const std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page)
            break;
        // The page's size comes from the file: the resolution shrinks until the page fits.
        const poppler::rectf box = page->page_rect(poppler::media_box);
        const double longestSide = std::max(box.width(), box.height());
        if (!(longestSide >= 1))
            break;
        const double dotsPerInch = std::min(kPdfDotsPerInch, Content::kMaximumPageSide * 72.0 / longestSide);
        const poppler::image image = renderer.render_page(page.get(), dotsPerInch, dotsPerInch);
        if (!image.is_valid() || image.width() > Content::kMaximumPageSide + 2
            || image.height() > Content::kMaximumPageSide + 2)
            break;
        content.pages.append(QImage(reinterpret_cast<const uchar *>(image.const_data()), image.width(),
                                    image.height(), image.bytes_per_row(), QImage::Format_ARGB32)
                                 .copy());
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
