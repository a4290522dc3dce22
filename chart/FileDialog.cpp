#include "chart/SaveFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <utility>

namespace chart {

std::optional<SaveFileDialog::Answer> SaveFileDialog::s_next;
std::optional<QString> SaveFileDialog::s_suggested;

namespace {

const QStringList kFilters = {QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG image (*.svg)"),
                              QStringLiteral("PDF document (*.pdf)")};

// "PNG image (*.png)" gives "png".
QString extensionOf(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.(\\w+)\\)"));
    return pattern.match(filter).captured(1);
}

// A name typed without an extension means the format the dialog shows as selected.
QString withExtension(const QString& path, const QString& filter) {
    if (path.isEmpty() || !QFileInfo(path).suffix().isEmpty()) return path;
    return path + u'.' + extensionOf(filter.isEmpty() ? kFilters.constFirst() : filter);
}

} // namespace

QString SaveFileDialog::ask(QWidget* parent, const QString& suggestedPath) {
    s_suggested = suggestedPath;
    if (std::optional<Answer> next = std::exchange(s_next, std::nullopt))
        return withExtension(next->fileName, next->filter);
    QFileDialog dialog(parent, QStringLiteral("Save Chart"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(kFilters);
    // The dialog adds the extension itself too, so that its question before replacing a file names the
    // file that will be written.
    dialog.setDefaultSuffix(extensionOf(kFilters.constFirst()));
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) { dialog.setDefaultSuffix(extensionOf(filter)); });
    const QFileInfo suggested(suggestedPath);
    dialog.setDirectory(suggested.absolutePath());
    dialog.selectFile(suggested.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return withExtension(dialog.selectedFiles().constFirst(), dialog.selectedNameFilter());
}

void SaveFileDialog::setNextFileName(const QString& fileName, const QString& filter) {
    s_next = Answer{fileName, filter};
}

std::optional<QString> SaveFileDialog::takeNextFileName() {
    std::optional<Answer> next = std::exchange(s_next, std::nullopt);
    if (!next) return std::nullopt;
    return next->fileName;
}

std::optional<QString> SaveFileDialog::takeSuggested() {
    return std::exchange(s_suggested, std::nullopt);
}

} // namespace chart
