/*
 * Declares the poppler-backed document with poppler::document only named, which keeps poppler's
 * headers away from includers. The destructor is therefore defined in the .cpp, where unique_ptr
 * sees the complete type it deletes.
 */
#pragma once

#include "Documents/PdfDocument.h"

#include <memory>

namespace poppler {
class document;
}

namespace halvet {

// A PDF document read by poppler.
class PopplerPdfDocument final : public PdfDocument
{
public:
    explicit PopplerPdfDocument(std::unique_ptr<poppler::document> document);
    ~PopplerPdfDocument() override;

    int pageCount() const override;
    QSizeF pageSize(int index) const override;
    std::optional<QString> pageText(int index) const override;
    QImage renderPage(int index, double dotsPerInch, bool antialiased) const override;

private:
    std::unique_ptr<poppler::document> m_document;
};

} // namespace halvet
