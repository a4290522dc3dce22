#pragma once

#include <QMessageBox>
#include <QString>

#include <optional>

namespace ui {

// The program's modal message boxes: caption the application title, the text as it stands, one "OK".
// A test sets the next answer beforehand; that box is then recorded instead of shown, so no test
// waits on a modal window.
class MessageBox {
public:
    struct Record {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    static QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& text);

    static void setNextAnswer(QMessageBox::StandardButton answer);
    // The box that the next answer answered, if one came; clears the record and any unused answer.
    static std::optional<Record> takeAnswered();

private:
    static std::optional<QMessageBox::StandardButton> s_nextAnswer;
    static std::optional<Record> s_answered;
};

} // namespace ui
