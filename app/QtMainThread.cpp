/*
 * Queues work as an event for the application object; with no application instance, the work is
 * dropped.
 */
#include "app/QtMainThread.h"

#include <QCoreApplication>

namespace vorlane {

void QtMainThreadDispatcher::Post(std::function<void()> work) {
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(application, std::move(work), Qt::QueuedConnection);
    }
}

} // namespace vorlane
