// zxing-cpp: text() as UTF-8 std::string.
#define ZX_USE_UTF8 1

#include "DocumentLibraryModule.h"

#include "PopplerPdfDocument.h"

#include <QFile>

#include <ZXing/ReadBarcode.h>
#include <poppler-document.h>
#include <poppler-global.h>
#include <qrencode.h>

#include <limits>

namespace halvet {

namespace {

void ignorePopplerMessage(const std::string &, void *)
{
}

// Takes ownership first, so a locked document is freed on return. Null stands for both unreadable
// and password-locked files.
std::unique_ptr<PdfDocument> opened(poppler::document *document)
{
    std::unique_ptr<poppler::document> owned(document);
    if (!owned || owned->is_locked())
        return nullptr;
    return std::make_unique<PopplerPdfDocument>(std::move(owned));
}

} // namespace

DocumentLibraryModule::DocumentLibraryModule()
{
    // poppler reports every damaged object of a file on the error output.
    poppler::set_debug_error_function(ignorePopplerMessage, nullptr);
}

std::unique_ptr<PdfDocument> DocumentLibraryModule::openPdf(const QByteArray &data) const
{
    // poppler takes the length as an int, so a larger size would be cut by the cast below.
    if (data.isEmpty() || data.size() > std::numeric_limits<int>::max())
        return nullptr;
    // poppler reads from this buffer without copying it, so the caller's bytes have to outlive the
    // returned document.
    return opened(poppler::document::load_from_raw_data(data.constData(), int(data.size())));
}

std::unique_ptr<PdfDocument> DocumentLibraryModule::openPdfFile(const QString &path) const
{
    return opened(poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
}

QList<QByteArray> DocumentLibraryModule::readQRCodes(const QImage &image) const
{
    // On little-endian machines both formats store blue, green, red and a fourth byte, the BGRX
    // layout named below. The view only points into pixels, which therefore has to outlive it.
    const QImage pixels = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32
        ? image
        : image.convertToFormat(QImage::Format_ARGB32);
    const ZXing::ImageView view(pixels.constBits(), pixels.width(), pixels.height(), ZXing::ImageFormat::BGRX,
                                int(pixels.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    QList<QByteArray> codes;
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        // Takes the raw bytes, not the text, so binary content survives.
        if (result.isValid())
            codes.append(QByteArray(reinterpret_cast<const char *>(result.bytes().data()), qsizetype(result.bytes().size())));
    }
    return codes;
}

QImage DocumentLibraryModule::makeQRCode(const QByteArray &bytes, QRErrorCorrection level) const
{
    // Version 0 lets libqrencode choose the size; data too long for a code gives null and so an
    // empty image.
    const std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char *>(bytes.constData()), 0,
                          level == QRErrorCorrection::medium ? QR_ECLEVEL_M : QR_ECLEVEL_L),
        QRcode_free);
    if (!code || code->width <= 0)
        return {};
    const int modules = code->width;
    // One pixel per module and no quiet margin: scaling and the white border are left to the
    // caller.
    QImage image(modules, modules, QImage::Format_Mono);
    if (image.isNull())
        return {};
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int row = 0; row < modules; ++row) {
        // Only the lowest bit holds the colour, 1 for black.
        for (int column = 0; column < modules; ++column)
            image.setPixel(column, row, code->data[row * modules + column] & 1);
    }
    return image;
}

} // namespace halvet

extern "C" Q_DECL_EXPORT const halvet::DocumentLibrary *halvet_document_library()
{
    // Built on the first call and owned by the module, so callers must not delete it.
    static const halvet::DocumentLibraryModule library;
    return &library;
}
