#pragma once
// The program's icon: a rounded blue square with three white bars, drawn on a transparent
// 64 x 64 canvas (scaled for other sizes). Used for the tray, the window and the desktop entry.

#include <QImage>

namespace tavrel {

QImage draw_tray_image(int size = 64);

}  // namespace tavrel
