#pragma once

#include <QIcon>

namespace ui {

// The application icon, a sun behind a cloud: the installed theme icon where the desktop has one,
// else the same picture painted here, so that the window carries it even when run from the build
// folder or where no SVG renderer is installed.
QIcon applicationIcon();

} // namespace ui
