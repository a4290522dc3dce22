#include "ui/OpenFileDialog.h"

#include "dialogs/FileDialog.h"

#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>
#include <optional>

namespace ui {

namespace {

// The longest name the Bureau gives its downloads; the dialog shows it whole, so that two stations differ
// at a glance.
const QStringList kNameFilters = {QStringLiteral("Solar exposure files (*.csv *.zip)"),
                                  QStringLiteral("All files (*)")};

const QString kLongestName = QStringLiteral("IDCJAC0016_009021_1800_Data.csv");

// Shows the files in columns, the name column wide enough for kLongestName and the others for their
// contents, in a dialog wide enough for them beside the places list.
void fitTheBureausNames(QFileDialog& dialog) {
    dialog.setViewMode(QFileDialog::Detail);
    const int nameWidth = dialog.fontMetrics().horizontalAdvance(kLongestName + QStringLiteral("MMMMMM"));
    dialog.resize(std::max(dialog.width(), nameWidth * 7 / 2), std::max(dialog.height(), 480));
    if (auto* view = dialog.findChild<QTreeView*>()) {
        view->header()->resizeSection(0, nameWidth);
        // Size, type and date as wide as what they show ("424.0 KiB", "CSV document"), as the folder's
        // entries arrive.
        view->header()->setStretchLastSection(false);
        for (int column = 1; column < view->header()->count(); ++column)
            view->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

} // namespace

OpenFileDialog::OpenFileDialog(QWidget* parent) : QObject(parent) {}

bool OpenFileDialog::execute() {
    const auto prepare = [this](QFileDialog& dialog) {
        // A name for a file that does not exist is accepted too; the run then reports it as not found.
        dialog.setFileMode(QFileDialog::AnyFile);
        fitTheBureausNames(dialog);
        if (!m_fileName.isEmpty()) dialog.selectFile(m_fileName);
    };
    // Named as Qt's own dialog and Windows' name it, since Wine's native one has no title of its own.
    const std::optional<dialogs::FileDialog::Answer> answer =
        dialogs::FileDialog::ask(qobject_cast<QWidget*>(parent()), {.title = QStringLiteral("Open"),
                                                                    .filters = kNameFilters,
                                                                    .offered = m_fileName,
                                                                    .prepare = prepare});
    if (!answer) return false;
    m_fileName = answer->fileName;
    return true;
}

} // namespace ui
