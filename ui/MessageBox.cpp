#include "ui/MessageBox.h"

#include "ui/Application.h"

#include <QCoreApplication>

#include <utility>

namespace ui {

std::optional<QMessageBox::StandardButton> MessageBox::s_nextAnswer;
std::optional<MessageBox::Record> MessageBox::s_answered;

QMessageBox::StandardButton MessageBox::show(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    const QString title = applicationTitle(QCoreApplication::applicationFilePath());
    if (s_nextAnswer) {
        const QMessageBox::StandardButton answer = *s_nextAnswer;
        s_nextAnswer.reset();
        s_answered = Record{title, text, icon};
        return answer;
    }
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    // Messages carry paths and file contents; none of it may be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Ok);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) {
    s_nextAnswer = answer;
}

std::optional<MessageBox::Record> MessageBox::takeAnswered() {
    s_nextAnswer.reset();
    return std::exchange(s_answered, std::nullopt);
}

} // namespace ui
