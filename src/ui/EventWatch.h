#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>

namespace clikora::ui {

// One event filter of a kind for the whole application, made on first use and gone with the
// application; `watch` puts a widget under it once, however often it is asked.
template <class Filter>
Filter& sharedFilter() {
    static QPointer<Filter> shared;
    if (!shared) shared = new Filter(QCoreApplication::instance());
    return *shared;
}

template <class Filter>
void watch(QObject* target) {
    Filter& filter = sharedFilter<Filter>();
    target->removeEventFilter(&filter);
    target->installEventFilter(&filter);
}

}  // namespace clikora::ui
