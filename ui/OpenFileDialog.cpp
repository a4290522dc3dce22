#include "ui/OpenFileDialog.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace ui {

std::optional<QString> OpenFileDialog::s_nextFileName;

namespace {

// The longest name the Bureau gives its downloads; the dialog shows it whole, so that two stations differ
// at a glance.
const QStringList kNameFilters = {QStringLiteral("Solar exposure files (*.csv *.zip)"),
                                  QStringLiteral("All files (*)")};

const QString kLongestName = QStringLiteral("IDCJAC0016_009021_1800_Data.csv");

// Shows the files in columns, the name column wide enough for kLongestName, in a dialog wide enough for
// it beside the places list and the other columns.
void fitTheBureausNames(QFileDialog& dialog) {
    dialog.setViewMode(QFileDialog::Detail);
    const int nameWidth = dialog.fontMetrics().horizontalAdvance(kLongestName + QStringLiteral("MMMMMM"));
    dialog.resize(std::max(dialog.width(), nameWidth * 3), std::max(dialog.height(), 480));
    if (auto* view = dialog.findChild<QTreeView*>()) view->header()->resizeSection(0, nameWidth);
}

} // namespace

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
        dialog.setNameFilters(kNameFilters);
        fitTheBureausNames(dialog);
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
