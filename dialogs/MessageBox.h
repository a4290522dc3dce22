#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <optional>

namespace dialogs {

// The caption of every message box: the executable's file name up to its first period, every
// character after the first in lower case.
QString applicationTitle(const QString& executablePath);

// The program's modal message boxes: caption the application title, the text as it stands, one "OK";
// or a question whose Yes button names what it does. A test sets the next answer beforehand; that box
// is then recorded instead of shown, so no test waits on a modal window.
class MessageBox {
public:
    struct Record {
        QString title;
        QString text;
        QMessageBox::Icon icon;
        QStringList buttons;
    };

    static QMessageBox::StandardButton show(QWidget* parent, QMessageBox::Icon icon, const QString& text);

    // Asks before something that cannot be undone: a Yes button that reads `action` (such as "&Replace",
    // its & marking the Alt key's letter, which must not be C) and Cancel (Alt+C), which is the default
    // so that Return, Escape and closing the box change nothing. True only for the action.
    static bool confirm(QWidget* parent, const QString& text, const QString& action);
    // The same with a second way forward: Yes reads `action`, No reads `alternative`, and Cancel is still
    // the default and Escape's answer. Yes, No or Cancel.
    static QMessageBox::StandardButton choose(QWidget* parent, const QString& text, const QString& action,
                                              const QString& alternative);

    static void setNextAnswer(QMessageBox::StandardButton answer);
    // The box that the next answer answered, if one came; clears the record and any unused answer.
    static std::optional<Record> takeAnswered();

private:
    static std::optional<QMessageBox::StandardButton> takeNextAnswer(const Record& box);

    static std::optional<QMessageBox::StandardButton> s_nextAnswer;
    static std::optional<Record> s_answered;
};

} // namespace dialogs
