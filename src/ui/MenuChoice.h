#pragma once

class QAction;

namespace clikora::ui {

// Marks `action` as the current one of the choices its menu offers: drawn as a choice, not as
// a checkbox, and choosing it again keeps the mark. The other entries carry no mark.
void markCurrentChoice(QAction* action);

}  // namespace clikora::ui
