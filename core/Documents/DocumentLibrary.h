#pragma once

#include "Documents/PdfDocument.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace halvet {

// Reading PDF files and QR codes, and making QR codes: the libraries that do it (poppler,
// zxing-cpp, libqrencode: nineteen libraries with those they need) are loaded with the module
// halvet_documents the first time a recovery kit or a PDF preview needs them, not at every
// start of the program, where linking them took a third of the dynamic loader's work.
class DocumentLibrary
{
public:
    enum class QRErrorCorrection { low, medium };

    virtual ~DocumentLibrary() = default;

    // The document, or nullptr when it does not open or is locked.
    virtual std::unique_ptr<PdfDocument> openPdf(const QByteArray &data) const = 0;
    virtual std::unique_ptr<PdfDocument> openPdfFile(const QString &path) const = 0;
    // The bytes of every QR code found in the picture.
    virtual QList<QByteArray> readQRCodes(const QImage &image) const = 0;
    // The code of the bytes, one pixel per module (1 is dark) in QImage::Format_Mono; a null image
    // when they do not fit in a QR code.
    virtual QImage makeQRCode(const QByteArray &bytes, QRErrorCorrection level) const = 0;

    // The module, loaded on first use (from any thread); nullptr when it is missing or does not
    // load, which loadError() then tells.
    static const DocumentLibrary *shared();
    static QString loadError();
    // Makes shared() load the module from these files instead of the program's own (tests point
    // it at a file that is missing or is no module); nothing returns to the program's own. A
    // module once loaded stays loaded.
    static void loadModuleFrom(const std::optional<QStringList> &paths);
};

} // namespace halvet

// The module's one entry point.
extern "C" {
using HalvetDocumentLibraryEntry = const halvet::DocumentLibrary *(*)();
}
