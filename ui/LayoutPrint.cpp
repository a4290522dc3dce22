#include "ui/LayoutPrint.h"

#include <QApplication>
#include <QEvent>
#include <QSaveFile>
#include <QWidget>

#include <utility>

namespace ui {

namespace {

bool isNamed(const QObject& object) {
    return !object.objectName().isEmpty() && !object.objectName().startsWith(QStringLiteral("qt_"));
}

class LayoutPrinter : public QObject {
public:
    LayoutPrinter(const QString& path, QObject* parent) : QObject(parent), m_path(path) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if ((event->type() == QEvent::Show || event->type() == QEvent::Resize) && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow() && isNamed(*watched) && !m_pending) {
            // Written once the event is through: a window's layout moves its controls only after this
            // filter has seen the resize.
            m_pending = true;
            QMetaObject::invokeMethod(this, &LayoutPrinter::write, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The whole file each time, replaced at once, so that a script never reads half of it.
    void write() {
        m_pending = false;
        QString text;
        for (const QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && isNamed(*window)) text += layoutOf(*window);
        QSaveFile file(m_path);
        if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit()) return;
        if (std::exchange(m_warned, true)) return;
        qWarning("Cannot write where the window's controls are to \"%s\": %s; set %s to a file in a folder "
                 "that can be written",
                 qPrintable(m_path), qPrintable(file.errorString()), kPrintLayoutVariable);
    }

    QString m_path;
    bool m_pending = false;
    bool m_warned = false; // once is enough
};

} // namespace

QString layoutOf(const QWidget& window) {
    QString text;
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (!isNamed(*control) || control->window() != &window) continue;
        const QPoint centre = control->mapTo(&window, QPoint(control->width() / 2, control->height() / 2));
        text += QStringLiteral("%1 %2 %3 %4\n")
                    .arg(window.objectName(), control->objectName())
                    .arg(centre.x())
                    .arg(centre.y());
    }
    return text;
}

QObject* printLayouts(const QString& path) {
    auto* printer = new LayoutPrinter(path, qApp);
    qApp->installEventFilter(printer);
    return printer;
}

} // namespace ui
