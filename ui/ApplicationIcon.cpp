#include "ui/ApplicationIcon.h"

#include <QString>

// Outside any namespace, as Qt's resource initialiser asks; the resources live in a static library,
// whose unreferenced initialisers the linker would drop.
static void initIconResources() {
    Q_INIT_RESOURCE(icons);
}

namespace ui {

QIcon applicationIcon() {
    // Pictures at the sizes a window's title bar and task switcher ask for, read only when first shown;
    // the installed SVG serves the desktop's launchers.
    initIconResources();
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addFile(QStringLiteral(":/cloudcover/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace ui
