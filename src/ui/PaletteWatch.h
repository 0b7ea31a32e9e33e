#pragma once

#include <QObject>
#include <functional>

namespace clikora::ui {

// Calls `changed` after each change of the application's palette, whoever made it (a theme
// switch, the desktop's colours), for as long as it lives. Made after the QApplication; main
// thread only.
class ApplicationPaletteWatch final : public QObject {
public:
    explicit ApplicationPaletteWatch(std::function<void()> changed);
    ~ApplicationPaletteWatch() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> changed_;
};

}  // namespace clikora::ui
