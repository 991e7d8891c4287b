#pragma once

#include <QObject>
#include <functional>

namespace halvet {

// Calls back once after any of the signals it observes fired: a burst of them within one pass of
// the event loop (a backup's progress moves several fields at once) gives one call. A screen
// observes the signals of what it shows, and so wakes for nothing else.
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

signals:
    // After each call back: the observing screen read the view model again.
    void called();

private slots:
    void signalled();

private:
    std::function<void()> m_changed;
    bool m_pending = false;
};

} // namespace halvet
