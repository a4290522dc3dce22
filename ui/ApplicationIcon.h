#pragma once

#include <QIcon>

namespace ui {

// The application icon, a sun behind a cloud: the installed SVG icon rendered at the usual window-icon
// sizes and built into the program, so that the window carries it also when run from the build folder or
// where no SVG renderer is installed.
QIcon applicationIcon();

} // namespace ui
