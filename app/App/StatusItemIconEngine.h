#pragma once

#include <QIcon>
#include <QIconEngine>
#include <QString>

namespace halvet {

// The tray icon as both kinds of tray host want it: by its name in the desktop's icon theme (a
// symbolic icon, which a host that reads names, as the StatusNotifierItem hosts of GNOME and KDE
// do, colours like the panel's own), and as painted pictures for the hosts that only show
// pictures. Every picture request is answered from the painted ones.
class StatusItemIconEngine : public QIconEngine
{
public:
    StatusItemIconEngine(QIcon pictures, QString themeName);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QString iconName() override { return m_themeName; }
    QString key() const override { return QStringLiteral("StatusItemIconEngine"); }
    QIconEngine *clone() const override;

private:
    QIcon m_pictures;
    QString m_themeName;
};

} // namespace halvet
