/*
 * Holds what the preview window shows: the title, the kind and the loaded content of the
 * controller's first item. reload empties the window and reads the file on a pool thread; the
 * result is queued back to the application's thread, where apply takes it unless a newer load or a
 * close came in between. m_loadGeneration ties these steps together: reload and windowClosed raise
 * it, and apply compares it.
 */
#include "QuickLookPreviewWindowState.h"

#include "Services/ByteCountFormatter.h"
#include "Services/QuickLookPreviewController.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThreadPool>

namespace halvet {

QuickLookPreviewWindowState::QuickLookPreviewWindowState(QObject *parent)
    : QObject(parent)
{
}

void QuickLookPreviewWindowState::setController(QuickLookPreviewController *controller)
{
    if (m_controller == controller)
        return;
    // Without this a replaced controller would go on triggering reloads here.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller)
        connect(m_controller, &QuickLookPreviewController::previewItemChanged, this, &QuickLookPreviewWindowState::reload);
    emit controllerChanged();
    // The new controller may hold an item already, for which no signal will come. With a null
    // controller this empties the window.
    reload();
}

void QuickLookPreviewWindowState::setLanguageRaw(const QString &raw)
{
    // Compared after the mapping, so going from one unknown name to another, both read as system,
    // sends no signal.
    const AppLanguage language = appLanguageFromRaw(raw).value_or(AppLanguage::system);
    if (language == m_language)
        return;
    m_language = language;
    emit languageChanged();
    emit truncationTextChanged();
}

QImage QuickLookPreviewWindowState::page(int index) const
{
    // An index outside the pages gives a null image, as when a page is asked for after the content
    // was cleared.
    return index >= 0 && index < m_content.pages.size() ? m_content.pages.at(index) : QImage();
}

QString QuickLookPreviewWindowState::noPreviewText() const
{
    return localized(m_language, QStringLiteral("无法预览此文件"), QStringLiteral("No preview available"));
}

QString QuickLookPreviewWindowState::truncationText() const
{
    if (m_kind != ContentKind::Text || !m_content.textIsTruncated)
        return {};
    const qint64 shown = QuickLookPreviewContent::kMaximumTextBytes;
    // Each sentence formats its size in its own language, so number and words match whichever of
    // the two localized picks.
    return localized(m_language,
                     QStringLiteral("文件较长，仅显示前 ") + ByteCountFormatter::fileStyle(shown, AppLanguage::zhHans)
                         + QStringLiteral("。"),
                     QStringLiteral("This file is longer: only its first ")
                         + ByteCountFormatter::fileStyle(shown, AppLanguage::en) + QStringLiteral(" is shown."));
}

void QuickLookPreviewWindowState::windowClosed()
{
    // Nothing of the file stays in memory once the window is gone.
    ++m_loadGeneration;
    // The generation raised above makes a load still running arrive as outdated; otherwise its
    // content would fill the state again after the close.
    m_content = {};
    m_title.clear();
    m_kind = ContentKind::Nothing;
    emit contentChanged();
    emit truncationTextChanged();
    if (m_controller)
        m_controller->windowWillClose();
}

QString QuickLookPreviewWindowState::displayName(const QString &previewFileURL)
{
    // Strips eight upper-case hex digits and a dash from the start only: "0A1B2C3D-report.pdf"
    // becomes "report.pdf", while "0a1b2c3d-report.pdf" stays whole.
    static const QRegularExpression prefix(QStringLiteral("^[0-9A-F]{8}-"));
    QString name = QFileInfo(previewFileURL).fileName();
    return name.remove(prefix);
}

void QuickLookPreviewWindowState::reload()
{
    // Each load keeps its own number: if load 4 still runs when a new item starts load 5, the
    // result of 4 no longer matches and is dropped.
    const int generation = ++m_loadGeneration;
    const std::optional<QString> item =
        m_controller && m_controller->numberOfPreviewItems() > 0 ? m_controller->previewItem(0) : std::nullopt;
    // Emptied and announced before the load starts, so the previous file's content never stands
    // under the new title.
    m_content = {};
    m_title = item ? displayName(*item) : QString();
    m_kind = item ? ContentKind::Loading : ContentKind::Nothing;
    emit contentChanged();
    emit truncationTextChanged();
    if (!item)
        return;

    // This object may be destroyed while the file loads. The result is therefore posted to the
    // application object, and the pointer is looked at only there, not on the pool thread.
    QPointer<QuickLookPreviewWindowState> self(this);
    QThreadPool::globalInstance()->start([self, generation, path = *item] {
        QuickLookPreviewContent content = QuickLookPreviewContent::load(path);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, generation, content = std::move(content)]() mutable {
                if (self)
                    self->apply(generation, std::move(content));
            },
            Qt::QueuedConnection);
    });
}

void QuickLookPreviewWindowState::apply(int generation, QuickLookPreviewContent content)
{
    if (generation != m_loadGeneration)
        return;
    m_content = std::move(content);
    // Has no default, so compilers can warn when a kind is added without a case here.
    switch (m_content.kind) {
    case QuickLookPreviewContent::Kind::image:
        m_kind = ContentKind::Image;
        break;
    case QuickLookPreviewContent::Kind::pdf:
        m_kind = ContentKind::Pdf;
        break;
    case QuickLookPreviewContent::Kind::text:
        m_kind = ContentKind::Text;
        break;
    case QuickLookPreviewContent::Kind::noPreview:
        m_kind = ContentKind::NoPreview;
        break;
    }
    emit contentChanged();
    emit truncationTextChanged();
}

} // namespace halvet
