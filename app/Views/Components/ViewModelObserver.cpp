#include "ViewModelObserver.h"

#include <QPointer>
#include <QTimer>

namespace halvet {

ViewModelObserver::ViewModelObserver(std::function<void()> changed, QObject *parent)
    : QObject(parent)
    , m_changed(std::move(changed))
{
}

void ViewModelObserver::signalled()
{
    if (m_pending)
        return;
    m_pending = true;
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        const QPointer<ViewModelObserver> self(this);
        m_changed();
        // The call may have closed the screen, and this with it.
        if (self)
            emit called();
    });
}

} // namespace halvet
