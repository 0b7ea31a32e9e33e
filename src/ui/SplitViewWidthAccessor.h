#pragma once

#include <QWidget>

#include "app/SidebarRules.h"

class QSplitter;

namespace clikora::platform {
class RunLoop;
}

namespace clikora::ui {

// An invisible view inside the sidebar that holds the sidebar column of the enclosing splitter
// between its limits: it sets them on the column and, when it finds the column outside them,
// puts the divider back to the default width. It checks on the main loop's next turn and again a
// moment later, each time it comes on screen and each time the sidebar is rebuilt.
class SplitViewWidthAccessView final : public QWidget {
public:
    static constexpr double secondCheckDelay = 0.15;

    SplitViewWidthAccessView(SidebarWidths widths, platform::RunLoop& mainLoop,
                             QWidget* parent = nullptr);

    void schedule();
    QSplitter* enclosingSplitView() const;
    void apply();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const SidebarWidths widths_;
    platform::RunLoop& mainLoop_;
};

}  // namespace clikora::ui
