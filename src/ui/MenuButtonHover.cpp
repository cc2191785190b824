/*
 * Re-checks a button's hover state as its menu hides, using the pointer's position at that moment.
 */
#include "ui/MenuButtonHover.h"

#include <QAbstractButton>
#include <QCursor>
#include <QMenu>

namespace norvelin {

void recheckHoverWhenMenuCloses(QAbstractButton* button, QMenu* menu, std::function<void(bool)> hovered) {
    QObject::connect(menu, &QMenu::aboutToHide, button, [button, hovered = std::move(hovered)] {
        // Maps the global pointer into button coordinates, where rect() starts at zero.
        const bool under = button->rect().contains(button->mapFromGlobal(QCursor::pos()));
        button->setAttribute(Qt::WA_UnderMouse, under);
        if (hovered) hovered(under);
        button->update();
    });
}

} // namespace norvelin
