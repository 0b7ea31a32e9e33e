#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/MainSection.h"
#include "state/Observable.h"

class QLabel;
class QListWidget;

namespace clikora {
class ContentViewModel;
}
namespace clikora::platform {
class Bundle;
class RunLoop;
}  // namespace clikora::platform

namespace clikora::ui {

class SplitViewWidthAccessView;

// The window's first column: the pages to choose from, a dot on About while an update is
// known, and a footer with the application's icon, name and version that leads to About.
class Sidebar final : public QWidget {
public:
    Sidebar(ContentViewModel& model, Property<std::optional<std::string>>& availableVersion,
            const platform::Bundle& bundle, platform::RunLoop& mainLoop, QWidget* parent = nullptr);
    ~Sidebar() override;

    QListWidget* list() const { return list_; }
    QWidget* footer() const { return footer_; }
    SplitViewWidthAccessView* widthAccess() const { return widthAccess_; }
    // The update dot of a section's row, null for a row that never shows one.
    QLabel* updateMark(MainSection section) const;

    QSize sizeHint() const override;

private:
    class Footer;
    struct Row {
        MainSection section;
        QWidget* widget;
        QLabel* mark;
    };

    void refresh();
    // Selects the row of `shown`, without telling the model.
    void selectRow(std::optional<MainSection> shown);

    ContentViewModel& model_;
    Property<std::optional<std::string>>& availableVersion_;
    std::optional<std::string> shownVersion_;
    QListWidget* list_ = nullptr;
    QWidget* footer_ = nullptr;
    SplitViewWidthAccessView* widthAccess_ = nullptr;
    std::vector<Row> rows_;
    Subscription selectionSubscription_;
    Subscription versionSubscription_;
};

}  // namespace clikora::ui
