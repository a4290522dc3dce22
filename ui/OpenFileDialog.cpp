#include "ui/OpenFileDialog.h"

#include <QFileDialog>

#include <utility>

namespace ui {

std::optional<QString> OpenFileDialog::s_nextFileName;

OpenFileDialog::OpenFileDialog(QWidget* parent) : QObject(parent) {}

bool OpenFileDialog::execute() {
    QString chosen;
    if (const std::optional<QString> next = takeNextFileName()) {
        chosen = *next;
    } else {
        QFileDialog dialog(qobject_cast<QWidget*>(parent()));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // A name for a file that does not exist is accepted too; the run then reports it as not found.
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!m_fileName.isEmpty()) dialog.selectFile(m_fileName);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    if (chosen.isEmpty()) return false;
    m_fileName = chosen;
    return true;
}

void OpenFileDialog::setNextFileName(const QString& fileName) {
    s_nextFileName = fileName;
}

std::optional<QString> OpenFileDialog::takeNextFileName() {
    return std::exchange(s_nextFileName, std::nullopt);
}

} // namespace ui
