#pragma once
// The program's icon: the same SVG that the desktop menu shows, built into the program and drawn
// at the usual icon sizes for the window and the notification area.

#include <QIcon>

namespace sq {

// Empty when the built-in picture cannot be drawn.
QIcon programIcon();

} // namespace sq
