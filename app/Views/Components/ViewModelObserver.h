#pragma once

#include <QObject>
#include <functional>

namespace halvet {

// Calls back once after any observable property of an object changed: every notify signal of
// the object's properties is connected, and a burst of changes within one pass of the event loop
// (a backup's progress moves several properties at once) gives one call.
class ViewModelObserver : public QObject
{
    Q_OBJECT

public:
    ViewModelObserver(QObject *observed, std::function<void()> changed, QObject *parent = nullptr);

private slots:
    void propertyChanged();

private:
    std::function<void()> m_changed;
    bool m_pending = false;
};

} // namespace halvet
