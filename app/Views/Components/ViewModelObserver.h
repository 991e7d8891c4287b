#pragma once

#include <QObject>
#include <functional>

namespace halvet {

// Calls back once after any of the signals it observes fired: a burst of them within one pass of
// the event loop (a backup's progress moves several fields at once) gives one call.
class ViewModelObserver : public QObject
{
    Q_OBJECT

public:
    ViewModelObserver(std::function<void()> changed, QObject *parent = nullptr);

    template <typename Sender, typename Signal>
    ViewModelObserver *observe(const Sender *sender, Signal signal)
    {
        connect(sender, signal, this, &ViewModelObserver::signalled, Qt::UniqueConnection);
        return this;
    }

private slots:
    void signalled();

private:
    std::function<void()> m_changed;
    bool m_pending = false;
};

} // namespace halvet
