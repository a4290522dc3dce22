#pragma once

class QWidget;

namespace ui {

// What the scripts and benchmarks ask of the window through the environment, and nobody else sets:
// CLOUDCOVER_QUIT_AFTER_FIRST_PAINT=1 (bench/window-start.sh) ends the program once the window is first
// painted; CLOUDCOVER_PRINT_LAYOUT=FILE (the screenshot scripts) writes where its named controls sit.
void installToolingHooks(QWidget& mainWindow);

} // namespace ui
