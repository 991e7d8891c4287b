#pragma once

#include "Documents/DocumentLibrary.h"

namespace halvet {

// The document library the module halvet_documents hands out: poppler for PDF files, zxing-cpp
// for reading QR codes, libqrencode for making them.
class DocumentLibraryModule final : public DocumentLibrary
{
public:
    DocumentLibraryModule();

    std::unique_ptr<PdfDocument> openPdf(const QByteArray &data) const override;
    std::unique_ptr<PdfDocument> openPdfFile(const QString &path) const override;
    QList<QByteArray> readQRCodes(const QImage &image) const override;
    QImage makeQRCode(const QByteArray &bytes, QRErrorCorrection level) const override;
};

} // namespace halvet
