#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace clikora::ui {

// An invisible view inside the root view that reports the window hosting it, so that the
// main-window store can adopt that window. It reports each time it comes into a window other
// than the one it last reported, at once and on the main thread; leaving a window reports
// nothing.
class WindowAccessView final : public QWidget {
public:
    using OnResolve = std::function<void(QWidget& window)>;

    explicit WindowAccessView(OnResolve onResolve, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void viewDidMoveToWindow();

    const OnResolve onResolve_;
    QPointer<QWidget> reported_;
};

}  // namespace clikora::ui
