#pragma once

#include <QWidget>

class QHBoxLayout;

namespace clikora::ui {

// A page's title, its subtitle when there is one, and its trailing actions.
class PageHeader final : public QWidget {
public:
    // Both texts are shown verbatim; an empty subtitle shows no second line.
    PageHeader(const QString& title, const QString& subtitle, QWidget* parent = nullptr);

    // Appends an action control at the trailing edge.
    void addAction(QWidget* action);

private:
    QHBoxLayout* actions_;
};

}  // namespace clikora::ui
