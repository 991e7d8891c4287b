#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <optional>

namespace halvet {

// A PDF document opened by the document library (DocumentLibrary): its pages' sizes, text and
// pictures. Pages are counted from 0.
class PdfDocument
{
public:
    virtual ~PdfDocument() = default;

    virtual int pageCount() const = 0;
    // The page's media box in points; empty when the page does not open.
    virtual QSizeF pageSize(int index) const = 0;
    // The page's text in the order the file lays it down; nothing when the page does not open.
    virtual std::optional<QString> pageText(int index) const = 0;
    // The page drawn on white at the resolution given, as ARGB32; a null image when it does not
    // render.
    virtual QImage renderPage(int index, double dotsPerInch, bool antialiased) const = 0;
};

} // namespace halvet
