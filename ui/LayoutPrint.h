#pragma once

#include <QString>

class QObject;
class QWidget;

namespace ui {

// Names the file that printLayouts() writes to, for the scripts that drive the window on a virtual display.
inline constexpr auto kPrintLayoutVariable = "CLOUDCOVER_PRINT_LAYOUT";

// Where the named controls of window sit, one line each in the order of its children: "WINDOW CONTROL X Y",
// the object names of window and control and the control's centre in the window's own coordinates (those
// that xdotool's --window takes). Unnamed controls, Qt's own ("qt_..."), and those of a window of their own
// are left out.
QString layoutOf(const QWidget& window);

// From now on writes the layouts of all shown, named windows to path, whenever one is shown or resized, so
// that a script finds a button by its name instead of by numbers copied from the code. A failed write is
// reported as a warning. Returns the watcher, which the application owns; deleting it stops the writing.
QObject* printLayouts(const QString& path);

} // namespace ui
