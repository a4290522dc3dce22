#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace chart {

// The save-file dialog of "Save As…". A test sets the next answer beforehand, so no test waits on a modal
// window.
class SaveFileDialog {
public:
    // The chosen path, or an empty text when the user cancelled.
    static QString ask(QWidget* parent, const QString& suggestedPath);

    // The next ask() returns this at once instead of opening a window; an empty name is a cancel.
    static void setNextFileName(const QString& fileName);
    // Takes back a name that setNextFileName() left unused; none when a dialog took it.
    static std::optional<QString> takeNextFileName();

private:
    static std::optional<QString> s_nextFileName;
};

} // namespace chart
