#include "UiTestMain.h"

#include "ui/LayoutPrint.h"
#include "ui/MainWindow.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

QString contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QWidget* addChild(QWidget* parent, const QString& name, QRect geometry, Qt::WindowFlags flags = {}) {
    auto* child = new QWidget(parent, flags);
    child->setObjectName(name);
    child->setGeometry(geometry);
    return child;
}

} // namespace

class LayoutPrintTest : public QObject {
    Q_OBJECT

private slots:
    void namedControlsAreListedWithTheirCentres() {
        QWidget window;
        window.setObjectName(u"Form"_s);
        addChild(&window, u"Brun"_s, {10, 20, 80, 30});
        QWidget* panel = addChild(&window, u"Panel"_s, {100, 100, 50, 50});
        addChild(panel, u"Inner"_s, {5, 6, 10, 10});
        addChild(&window, {}, {0, 0, 10, 10});                    // unnamed
        addChild(&window, u"qt_internal"_s, {0, 0, 10, 10});      // Qt's own
        addChild(&window, u"Popup"_s, {0, 0, 10, 10}, Qt::Popup); // a window of its own
        QCOMPARE(ui::layoutOf(window), u"Form Brun 50 35\nForm Panel 125 125\nForm Inner 110 111\n"_s);
    }

    // The scripts click the designed buttons where the window says they are, also after a resize.
    void shownWindowsAreWrittenToTheFile() {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"layout.txt"_s);
        const std::unique_ptr<QObject> printer(ui::printLayouts(path));
        ui::MainWindow main;
        main.show();
        QTRY_VERIFY(contentOf(path).contains(u"Form2 Brun 516 107\n"_s));
        QVERIFY(contentOf(path).contains(u"Form2 Bchart 423 143\n"_s));

        // A control that its window's layout keeps at the right edge moves with every resize.
        QWidget chart;
        chart.setObjectName(u"Chart"_s);
        auto* row = new QHBoxLayout(&chart);
        row->addStretch();
        auto* save = new QPushButton(u"Save"_s, &chart);
        save->setObjectName(u"Save"_s);
        row->addWidget(save);
        const auto saveLine = [&] {
            const QPoint centre = save->mapTo(&chart, QPoint(save->width() / 2, save->height() / 2));
            return u"Chart Save %1 %2\n"_s.arg(centre.x()).arg(centre.y());
        };
        chart.resize(300, 100);
        chart.show();
        QTRY_VERIFY(contentOf(path).contains(saveLine()));
        const QString before = saveLine();
        chart.resize(500, 200);
        QTRY_VERIFY(saveLine() != before);
        QTRY_VERIFY(contentOf(path).contains(saveLine()));
        QVERIFY(contentOf(path).contains(u"Form2 Brun 516 107\n"_s));
    }

    void failedWriteSaysWhatToDo() {
        QTemporaryDir folder;
        const QString path = folder.filePath(u"missing/layout.txt"_s);
        const std::unique_ptr<QObject> printer(ui::printLayouts(path));
        QTest::ignoreMessage(
            QtWarningMsg,
            QRegularExpression(
                u"^Cannot write where the window's controls are to \""_s + QRegularExpression::escape(path) +
                u"\": .+; set CLOUDCOVER_PRINT_LAYOUT to a file in a folder that can be written$"_s));
        QWidget window;
        window.setObjectName(u"Form"_s);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
};

CLOUDCOVER_UI_TEST_MAIN(LayoutPrintTest)
#include "LayoutPrintTest.moc"
