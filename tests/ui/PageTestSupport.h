#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

// Finding what a page shows, by object name and by text.
namespace clikora::testing {

template <class W = QWidget>
W* child(const QObject* parent, const char* name) {
    return parent->findChild<W*>(QString::fromLatin1(name));
}

// The texts of every visible label under `parent`, in creation order.
inline QStringList visibleTexts(const QWidget* parent) {
    QStringList texts;
    for (auto* label : parent->findChildren<QLabel*>()) {
        if (label->isVisibleTo(parent->window()) && !label->text().isEmpty()) {
            texts << label->text();
        }
    }
    return texts;
}

}  // namespace clikora::testing
