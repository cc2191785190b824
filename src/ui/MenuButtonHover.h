#pragma once
#include <functional>

class QAbstractButton;
class QMenu;

namespace norvelin {

// While a button's menu is open the button gets no leave event, so it would keep its hover look after
// the menu closes until the pointer passes over it again. When the menu closes, the button is told
// whether the pointer is over it now; `hovered` hears the same answer (for buttons painting their own hover).
void recheckHoverWhenMenuCloses(QAbstractButton* button, QMenu* menu, std::function<void(bool)> hovered = {});

} // namespace norvelin
