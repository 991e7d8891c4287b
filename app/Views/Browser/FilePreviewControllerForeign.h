#pragma once

#include "Services/FilePreviewController.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace halvet {

// The preview controller as the QML module knows it: the type of the preview window's controller.
// The controller is a service below the screens and knows no QML; the module names it here.
struct FilePreviewControllerForeign
{
    Q_GADGET
    QML_FOREIGN(halvet::FilePreviewController)
    QML_NAMED_ELEMENT(FilePreviewController)
    QML_UNCREATABLE("The view model owns the one preview controller.")
};

} // namespace halvet
