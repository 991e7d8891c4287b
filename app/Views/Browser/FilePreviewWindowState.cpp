/*
 * Follows the preview controller's item and publishes its content to the window. A new controller
 * or a changed item leads to reload(), which shows Loading and has a pool thread read the file;
 * the result returns through the application's event loop to apply(). reload() and windowClosed()
 * both raise m_loadGeneration, and apply() drops a result that carries an older number.
 */
#include "FilePreviewWindowState.h"

#include "Services/ByteCountFormatter.h"
#include "Services/FilePreviewController.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>

namespace halvet {

FilePreviewWindowState::FilePreviewWindowState(QObject *parent)
    : QObject(parent)
{
}

void FilePreviewWindowState::setController(FilePreviewController *controller)
{
    if (m_controller == controller)
        return;
    // Without this the former controller's changes would still trigger reload().
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller)
        connect(m_controller, &FilePreviewController::previewItemChanged, this, &FilePreviewWindowState::reload);
    emit controllerChanged();
    reload();
}

void FilePreviewWindowState::setLanguageRaw(const QString &raw)
{
    // A raw value that is not recognised counts as the system language.
    const AppLanguage language = appLanguageFromRaw(raw).value_or(AppLanguage::system);
    if (language == m_language)
        return;
    m_language = language;
    emit languageChanged();
    // truncationText has a notify signal of its own, so languageChanged() alone would leave it in
    // the old language.
    emit truncationTextChanged();
}

QImage FilePreviewWindowState::page(int index) const
{
    // An index out of range gives a null image, for which FilePreviewPage paints nothing.
    return index >= 0 && index < m_content.pages.size() ? m_content.pages.at(index) : QImage();
}

QString FilePreviewWindowState::noPreviewText() const
{
    return localized(m_language, QStringLiteral("无法预览此文件"), QStringLiteral("No preview available"));
}

QString FilePreviewWindowState::truncationText() const
{
    if (m_kind != ContentKind::Text || !m_content.textIsTruncated)
        return {};
    const qint64 shown = FilePreviewContent::kMaximumTextBytes;
    return localized(m_language,
                     QStringLiteral("文件较长，仅显示前 ") + ByteCountFormatter::fileStyle(shown, AppLanguage::zhHans)
                         + QStringLiteral("。"),
                     QStringLiteral("This file is longer: only its first ")
                         + ByteCountFormatter::fileStyle(shown, AppLanguage::en) + QStringLiteral(" is shown."));
}

void FilePreviewWindowState::windowClosed()
{
    // Nothing of the file stays in memory once the window is gone.
    ++m_loadGeneration;
    m_content = {};
    m_title.clear();
    m_kind = ContentKind::Nothing;
    emit contentChanged();
    emit truncationTextChanged();
    // Told last, when the content is already dropped and a reading under way is outdated.
    if (m_controller)
        m_controller->windowWillClose();
}

QString FilePreviewWindowState::displayName(const QString &previewFileURL)
{
    // Eight capital hex digits and a dash, at the start only: "0A1B2C3D-report.pdf" becomes
    // "report.pdf", while "0a1b2c3d-report.pdf" stays as it is.
    static const QRegularExpression prefix(QStringLiteral("^[0-9A-F]{8}-"));
    QString name = QFileInfo(previewFileURL).fileName();
    return name.remove(prefix);
}

void FilePreviewWindowState::reload()
{
    // If the item changes while reading 1 runs, reading 2 starts; should 1 finish last, its number
    // no longer matches and the newer content stays.
    const int generation = ++m_loadGeneration;
    const std::optional<QString> item =
        m_controller && m_controller->numberOfPreviewItems() > 0 ? m_controller->previewItem(0) : std::nullopt;
    m_content = {};
    m_title = item ? displayName(*item) : QString();
    m_kind = item ? ContentKind::Loading : ContentKind::Nothing;
    emit contentChanged();
    emit truncationTextChanged();
    if (!item)
        return;

    QPointer<FilePreviewWindowState> self(this);
    QThreadPool::globalInstance()->start([self, generation, path = *item] {
        FilePreviewContent content = FilePreviewContent::load(path);
        // The context is the application, as this object may be deleted while the file is read.
        // The members are reached only in the queued call, once self is found to be still there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, content = std::move(content)]() mutable {
                if (self)
                    self->apply(generation, std::move(content));
            },
            Qt::QueuedConnection);
    });
}

void FilePreviewWindowState::apply(int generation, FilePreviewContent content)
{
    if (generation != m_loadGeneration)
        return;
    m_content = std::move(content);
    // A kind without a case here would leave the window at Loading.
    switch (m_content.kind) {
    case FilePreviewContent::Kind::image:
        m_kind = ContentKind::Image;
        break;
    case FilePreviewContent::Kind::pdf:
        m_kind = ContentKind::Pdf;
        break;
    case FilePreviewContent::Kind::text:
        m_kind = ContentKind::Text;
        break;
    case FilePreviewContent::Kind::noPreview:
        m_kind = ContentKind::NoPreview;
        break;
    }
    emit contentChanged();
    emit truncationTextChanged();
}

} // namespace halvet
