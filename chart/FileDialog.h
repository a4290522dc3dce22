#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace chart {

// The save-file dialog of "Save As…": PNG, SVG or PDF, a name without an extension taking that of the
// selected filter. A test sets the next answer beforehand, so no test waits on a modal window.
class SaveFileDialog {
public:
    // The chosen path, or an empty text when the user cancelled. The dialog opens in suggestedPath's
    // folder with its name filled in.
    static QString ask(QWidget* parent, const QString& suggestedPath);

    // The next ask() takes this name and selected filter at once instead of opening a window; an empty
    // name is a cancel. An empty filter stands for the first one.
    static void setNextFileName(const QString& fileName, const QString& filter = {});
    // Takes back a name that setNextFileName() left unused; none when a dialog took it.
    static std::optional<QString> takeNextFileName();
    // The path the latest ask() suggested; cleared by reading it.
    static std::optional<QString> takeSuggested();

private:
    struct Answer {
        QString fileName;
        QString filter;
    };
    static std::optional<Answer> s_next;
    static std::optional<QString> s_suggested;
};

} // namespace chart
