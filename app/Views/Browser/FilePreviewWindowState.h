#pragma once

#include "FilePreviewContent.h"

#include "Localization/AppLanguage.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace halvet {

class FilePreviewController;

// The rules of the preview window: it shows the one item of the preview controller, read on a
// worker thread (the newest reading wins), and forgets it when the window closes, telling the
// controller, which then wipes the file.
class FilePreviewWindowState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(FilePreviewController *controller READ controller WRITE setController NOTIFY controllerChanged)
    // The language setting's raw value ("system", "zh-Hans", "en").
    Q_PROPERTY(QString language READ languageRaw WRITE setLanguageRaw NOTIFY languageChanged)
    Q_PROPERTY(ContentKind kind READ kind NOTIFY contentChanged)
    // The shown file's name as it was in the snapshot.
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString text READ text NOTIFY contentChanged)
    Q_PROPERTY(bool textIsTruncated READ textIsTruncated NOTIFY contentChanged)
    Q_PROPERTY(int pageCount READ pageCount NOTIFY contentChanged)
    Q_PROPERTY(QString noPreviewText READ noPreviewText NOTIFY languageChanged)
    // Says that the text shown is only the beginning of the file; empty when it is all of it.
    Q_PROPERTY(QString truncationText READ truncationText NOTIFY truncationTextChanged)

public:
    enum class ContentKind {
        // Keys in capitals: QML reads them as FilePreviewWindowState.Image and so on.
        Nothing, // no item
        Loading,
        Image,
        Pdf,
        Text,
        NoPreview,
    };
    Q_ENUM(ContentKind)

    explicit FilePreviewWindowState(QObject *parent = nullptr);

    FilePreviewController *controller() const { return m_controller; }
    void setController(FilePreviewController *controller);
    QString languageRaw() const { return rawValue(m_language); }
    void setLanguageRaw(const QString &raw);

    ContentKind kind() const { return m_kind; }
    QString title() const { return m_title; }
    QString text() const { return m_content.text; }
    bool textIsTruncated() const { return m_content.textIsTruncated; }
    int pageCount() const { return int(m_content.pages.size()); }
    Q_INVOKABLE QImage page(int index) const;
    QString noPreviewText() const;
    QString truncationText() const;

    // The window was closed or hidden.
    Q_INVOKABLE void windowClosed();

    // The name a preview file had in the snapshot: its name without the controller's prefix.
    static QString displayName(const QString &previewFileURL);

signals:
    void controllerChanged();
    void languageChanged();
    void contentChanged();
    void truncationTextChanged();

private:
    void reload();
    void apply(int generation, FilePreviewContent content);

    QPointer<FilePreviewController> m_controller;
    AppLanguage m_language = AppLanguage::system;
    ContentKind m_kind = ContentKind::Nothing;
    QString m_title;
    FilePreviewContent m_content;
    int m_loadGeneration = 0;
};

} // namespace halvet
