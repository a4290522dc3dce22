#include "chart/SaveFileDialog.h"

#include <QFileDialog>

#include <utility>

namespace chart {

std::optional<QString> SaveFileDialog::s_nextFileName;

QString SaveFileDialog::ask(QWidget* parent, const QString& suggestedPath) {
    if (std::optional<QString> next = takeNextFileName()) return *next;
    return QFileDialog::getSaveFileName(
        parent, QStringLiteral("Save Chart"), suggestedPath,
        QStringLiteral("PNG image (*.png);;SVG image (*.svg);;PDF document (*.pdf)"));
}

void SaveFileDialog::setNextFileName(const QString& fileName) {
    s_nextFileName = fileName;
}

std::optional<QString> SaveFileDialog::takeNextFileName() {
    return std::exchange(s_nextFileName, std::nullopt);
}

} // namespace chart
