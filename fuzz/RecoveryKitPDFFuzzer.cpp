// The recovery kit as a PDF file, the whole way: poppler's text, the QR code rendered within its
// pixel bound, and the reader. Property: a file is read or refused with RecoveryKitError, nothing
// else (and nothing the sanitizers see).

#include "FuzzInput.h"
#include "Security/RecoveryKitError.h"
#include "Security/RecoveryKitPDFParser.h"

using namespace halvet;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    try {
        RecoveryKitPDFParser::parse(fuzz::bytes(data, size));
    } catch (const RecoveryKitError &) {
    }
    return 0;
}
