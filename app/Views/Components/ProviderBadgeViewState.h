#pragma once

#include "Storage/StorageProviderPreset.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace halvet {

// What the provider badge draws: the preset's symbol and tint on a rounded square of one of
// three sizes. The badge has no text, no interaction and no state of its own.
class ProviderBadgeViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // The preset's raw value ("local", "cloudflare_r2", …); another text draws the custom S3 look.
    Q_PROPERTY(QString preset READ presetRaw WRITE setPresetRaw NOTIFY changed)
    // "small", "medium" or "large"; another text counts as small.
    Q_PROPERTY(QString size READ sizeRaw WRITE setSizeRaw NOTIFY changed)
    Q_PROPERTY(QString symbol READ symbol NOTIFY changed)
    Q_PROPERTY(QColor tint READ tint NOTIFY changed)
    Q_PROPERTY(int side READ side NOTIFY changed)
    Q_PROPERTY(int cornerRadius READ cornerRadius NOTIFY changed)
    Q_PROPERTY(int symbolSize READ symbolSize NOTIFY changed)

public:
    enum class Size { small, medium, large };

    explicit ProviderBadgeViewState(QObject *parent = nullptr);

    static QString symbol(StorageProviderPreset preset);
    // In the current appearance (the local and SFTP tints are system colours).
    static QColor tint(StorageProviderPreset preset);
    static int side(Size size);
    static int cornerRadius(Size size);
    static int symbolSize(Size size);

    QString presetRaw() const;
    void setPresetRaw(const QString &raw);
    QString sizeRaw() const;
    void setSizeRaw(const QString &raw);

    QString symbol() const { return symbol(m_preset); }
    QColor tint() const { return tint(m_preset); }
    int side() const { return side(m_size); }
    int cornerRadius() const { return cornerRadius(m_size); }
    int symbolSize() const { return symbolSize(m_size); }

signals:
    void changed();

private:
    StorageProviderPreset m_preset = StorageProviderPreset::customS3;
    Size m_size = Size::small;
};

} // namespace halvet
