/*
 * Draws an image centred in its item, as large as fits with its proportions kept, and offers its
 * pixel size as the implicit size.
 */
#include "FilePreviewPage.h"

#include <QPainter>

namespace halvet {

FilePreviewPage::FilePreviewPage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void FilePreviewPage::setImage(const QImage &image)
{
    m_image = image;
    setImplicitSize(image.width(), image.height());
    emit imageChanged();
    update();
}

void FilePreviewPage::paint(QPainter *painter)
{
    if (m_image.isNull())
        return;
    // An 800 x 400 image in a 400 x 400 item is drawn at 400 x 200, with 100 left free above and
    // below.
    const QSizeF drawn = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, m_image);
}

} // namespace halvet
