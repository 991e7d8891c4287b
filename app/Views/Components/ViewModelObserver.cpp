#include "ViewModelObserver.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QTimer>

namespace halvet {

ViewModelObserver::ViewModelObserver(QObject *observed, std::function<void()> changed, QObject *parent)
    : QObject(parent)
    , m_changed(std::move(changed))
{
    const QMetaObject *meta = observed->metaObject();
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("propertyChanged()"));
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (property.hasNotifySignal())
            connect(observed, property.notifySignal(), this, slot, Qt::UniqueConnection);
    }
}

void ViewModelObserver::propertyChanged()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        m_changed();
    });
}

} // namespace halvet
