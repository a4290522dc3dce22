#include "ui/ToolingHooks.h"

#include "ui/LayoutPrint.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace ui {

namespace {

// Ends the program once the window has been painted for the first time, so that the run's wall time is
// the time until the window appears.
class QuitAfterFirstPaint : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        // The frame reaches the screen before the event loop takes the queued quit.
        if (event->type() == QEvent::Paint) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void installToolingHooks(QWidget& mainWindow) {
    if (qEnvironmentVariableIsSet("CLOUDCOVER_QUIT_AFTER_FIRST_PAINT"))
        mainWindow.installEventFilter(new QuitAfterFirstPaint(&mainWindow));
    if (const QString layout = qEnvironmentVariable(kPrintLayoutVariable); !layout.isEmpty())
        printLayouts(layout);
}

} // namespace ui
