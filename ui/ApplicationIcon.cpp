#include "ui/ApplicationIcon.h"

#include "ui/Application.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace ui {

namespace {

// Drawn on a 128-unit square, the same shapes as the installed SVG icon.
QPixmap paintIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / 128.0, size / 128.0);

    painter.setPen(QPen(QColor(0xf5a300), 7, Qt::SolidLine, Qt::RoundCap));
    for (int ray = 0; ray < 8; ++ray) {
        painter.save();
        painter.translate(50, 50);
        painter.rotate(45 * ray);
        painter.drawLine(QLineF(0, -34, 0, -44));
        painter.restore();
    }
    painter.setPen(QPen(QColor(0xe08e00), 2));
    painter.setBrush(QColor(0xffc21a));
    painter.drawEllipse(QPointF(50, 50), 26, 26);

    QPainterPath cloud;
    cloud.setFillRule(Qt::WindingFill);
    cloud.addEllipse(QPointF(34, 93), 23, 23);
    cloud.addEllipse(QPointF(78.4, 81), 28, 28);
    cloud.addEllipse(QPointF(104, 96), 20, 20);
    cloud.addRect(QRectF(34, 93, 70, 23));
    painter.setPen(QPen(QColor(0x7d8b99), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(0xf4f7fa));
    painter.drawPath(cloud.simplified());
    return pixmap;
}

} // namespace

QIcon applicationIcon() {
    QIcon painted;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        painted.addPixmap(paintIcon(size));
    return QIcon::fromTheme(QString::fromLatin1(kApplicationId), painted);
}

} // namespace ui
