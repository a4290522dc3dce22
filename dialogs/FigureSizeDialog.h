#pragma once

#include <QStringList>

#include <optional>

class QWidget;

namespace dialogs {

// Asks the size a figure is saved at: width, height, their unit and the resolution. A test sets the next
// answer beforehand, so no test waits on a modal window.
class FigureSizeDialog {
public:
    struct Choice {
        double width = 0;
        double height = 0;
        int unit = 0; // index into the request's units
        int dpi = 96;
        bool operator==(const Choice&) const = default;
    };
    struct Request {
        // The units offered, as written after a size ("px", "mm", ...); pixels first, as they need the
        // resolution to be a length.
        QStringList units;
        Choice offered;
    };

    // Runs the dialog modally; none when the user cancelled.
    static std::optional<Choice> ask(QWidget* parent, const Request& request);

    // The next ask() gives this answer at once instead of opening a window; none is a cancel.
    static void setNextAnswer(const std::optional<Choice>& answer);
    // The request the latest ask() had; cleared by reading it.
    static std::optional<Request> takeRequest();

private:
    static std::optional<std::optional<Choice>> s_next;
    static std::optional<Request> s_request;
};

} // namespace dialogs
