#pragma once

class QWidget;

namespace clikora::ui {

// A wheel turned over `control` while it has no keyboard focus scrolls the page around it
// instead of changing the control: scrolling down a page must not move every slider and picker
// that passes under the pointer. Once the user clicks or tabs into the control, the wheel is its
// own again. Gives the control a click-and-tab focus policy, so that the wheel alone never
// focuses it.
void passWheelToPageUnlessFocused(QWidget* control);

}  // namespace clikora::ui
