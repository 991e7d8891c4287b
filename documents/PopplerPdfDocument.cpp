/*
 * Answers questions about a PDF's pages from a poppler document that it owns. The page methods
 * create the page anew for the call and free it on return; when poppler cannot create it, they
 * give an empty result.
 */
#include "PopplerPdfDocument.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

namespace halvet {

PopplerPdfDocument::PopplerPdfDocument(std::unique_ptr<poppler::document> document)
    : m_document(std::move(document))
{
}

PopplerPdfDocument::~PopplerPdfDocument() = default;

int PopplerPdfDocument::pageCount() const
{
    return m_document->pages();
}

QSizeF PopplerPdfDocument::pageSize(int index) const
{
    const std::unique_ptr<poppler::page> page(m_document->create_page(index));
    if (!page)
        return {};
    // Measured in points of 1/72 inch: A4 is about 595 by 842.
    const poppler::rectf box = page->page_rect(poppler::media_box);
    return {box.width(), box.height()};
}

std::optional<QString> PopplerPdfDocument::pageText(int index) const
{
    const std::unique_ptr<poppler::page> page(m_document->create_page(index));
    if (!page)
        return std::nullopt;
    // The empty rectangle means the whole page; raw order follows the content stream, not the
    // visual layout.
    const poppler::byte_array utf8 = page->text(poppler::rectf(), poppler::page::raw_order_layout).to_utf8();
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QImage PopplerPdfDocument::renderPage(int index, double dotsPerInch, bool antialiased) const
{
    const std::unique_ptr<poppler::page> page(m_document->create_page(index));
    if (!page)
        return {};
    poppler::page_renderer renderer;
    renderer.set_image_format(poppler::image::format_argb32);
    renderer.set_paper_color(0xffffffff);
    if (antialiased)
        renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
    // A page 595 points wide becomes about 1190 pixels wide at 144 dpi.
    const poppler::image image = renderer.render_page(page.get(), dotsPerInch, dotsPerInch);
    if (!image.is_valid())
        return {};
    // The QImage only borrows poppler's pixels, which go away with image, so copy() is needed
    // before returning.
    return QImage(reinterpret_cast<const uchar *>(image.const_data()), image.width(), image.height(), image.bytes_per_row(),
                  QImage::Format_ARGB32)
        .copy();
}

} // namespace halvet
