// The floor for the window's start-up time: a bare Qt Widgets window of the same client size that quits
// once it has been painted for the first time, exactly as cloudcover does under
// CLOUDCOVER_QUIT_AFTER_FIRST_PAINT.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace {

class QuitAfterFirstPaint : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    window.resize(617, 175);
    window.installEventFilter(new QuitAfterFirstPaint(&window));
    window.show();
    return application.exec();
}
