#include "dialogs/FileDialog.h"

#include <QFileDialog>

#include <utility>

namespace dialogs {

std::optional<FileDialog::Answer> FileDialog::s_next;
std::optional<QString> FileDialog::s_offered;

std::optional<FileDialog::Answer> FileDialog::ask(QWidget* parent, const Request& request) {
    s_offered = request.offered;
    std::optional<Answer> answer = std::exchange(s_next, std::nullopt);
    if (!answer) {
        QFileDialog dialog(parent, request.title);
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setNameFilters(request.filters);
        if (request.prepare) request.prepare(dialog);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        answer = Answer{dialog.selectedFiles().constFirst(), dialog.selectedNameFilter()};
    }
    if (answer->fileName.isEmpty()) return std::nullopt;
    return answer;
}

void FileDialog::setNextFileName(const QString& fileName, const QString& filter) {
    s_next = Answer{fileName, filter};
}

std::optional<QString> FileDialog::takeNextFileName() {
    std::optional<Answer> next = std::exchange(s_next, std::nullopt);
    if (!next) return std::nullopt;
    return next->fileName;
}

std::optional<QString> FileDialog::takeOffered() {
    return std::exchange(s_offered, std::nullopt);
}

} // namespace dialogs
