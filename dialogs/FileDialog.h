#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QFileDialog;
class QWidget;

namespace dialogs {

// The program's file dialogs, for opening and for saving alike. A test sets the next answer beforehand,
// so no test waits on a modal window.
class FileDialog {
public:
    struct Request {
        QString title = {}; // empty for the style's own
        bool save = false;
        QStringList filters = {};
        // The path the dialog starts from (a suggested name, the file chosen last); tests read it back.
        QString offered = {};
        // Whatever else this dialog needs before it opens: where it starts, its columns, its suffix.
        std::function<void(QFileDialog&)> prepare = {};
    };
    struct Answer {
        QString fileName;
        QString filter; // the name filter selected; empty stands for the first
    };

    // Runs the dialog modally; none when the user cancelled.
    static std::optional<Answer> ask(QWidget* parent, const Request& request);

    // The next ask() takes this name and selected filter at once instead of opening a window; an empty
    // name is a cancel.
    static void setNextFileName(const QString& fileName, const QString& filter = {});
    // Takes back a name that setNextFileName() left unused; none when a dialog took it.
    static std::optional<QString> takeNextFileName();
    // The path the latest ask() offered; cleared by reading it.
    static std::optional<QString> takeOffered();

private:
    static std::optional<Answer> s_next;
    static std::optional<QString> s_offered;
};

} // namespace dialogs
