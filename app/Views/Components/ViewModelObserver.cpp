#include "ViewModelObserver.h"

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
        m_changed();
    });
}

} // namespace halvet
