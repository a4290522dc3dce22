#include "dialogs/MessageBox.h"

#include <QFileInfo>

#include <QCoreApplication>
#include <QPushButton>

#include <utility>

namespace dialogs {

QString applicationTitle(const QString& executablePath) {
    const QString fileName = QFileInfo(executablePath).fileName();
    const QString title = fileName.left(fileName.indexOf(u'.'));
    return title.left(1) + title.mid(1).toLower();
}

std::optional<QMessageBox::StandardButton> MessageBox::s_nextAnswer;
std::optional<MessageBox::Record> MessageBox::s_answered;

namespace {

QString boxTitle() {
    return applicationTitle(QCoreApplication::applicationFilePath());
}

// Alt+C, whatever the style would call the button; the callers' answers take other letters.
const QString kCancel = QStringLiteral("&Cancel");

} // namespace

QMessageBox::StandardButton MessageBox::show(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    if (const auto answer = takeNextAnswer({boxTitle(), text, icon, {QStringLiteral("OK")}})) return *answer;
    QMessageBox box(icon, boxTitle(), text, QMessageBox::Ok, parent);
    // Messages carry paths and file contents; none of it may be read as markup.
    box.setTextFormat(Qt::PlainText);
    // A screen reader announces the box with its message, whatever the style makes of the label inside.
    box.setAccessibleDescription(text);
    box.setDefaultButton(QMessageBox::Ok);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool MessageBox::confirm(QWidget* parent, const QString& text, const QString& action) {
    if (const auto answer = takeNextAnswer({boxTitle(), text, QMessageBox::Warning, {action, kCancel}}))
        return *answer == QMessageBox::Yes;
    QMessageBox box(QMessageBox::Warning, boxTitle(), text, QMessageBox::Yes | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.setAccessibleDescription(text);
    box.button(QMessageBox::Yes)->setText(action);
    box.button(QMessageBox::Cancel)->setText(kCancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Yes;
}

QMessageBox::StandardButton MessageBox::choose(QWidget* parent, const QString& text, const QString& action,
                                               const QString& alternative) {
    if (const auto answer =
            takeNextAnswer({boxTitle(), text, QMessageBox::Warning, {action, alternative, kCancel}}))
        return *answer == QMessageBox::Yes || *answer == QMessageBox::No ? *answer : QMessageBox::Cancel;
    QMessageBox box(QMessageBox::Warning, boxTitle(), text,
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    box.setAccessibleDescription(text);
    box.button(QMessageBox::Yes)->setText(action);
    box.button(QMessageBox::No)->setText(alternative);
    box.button(QMessageBox::Cancel)->setText(kCancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = box.exec();
    return answer == QMessageBox::Yes || answer == QMessageBox::No ? QMessageBox::StandardButton(answer)
                                                                   : QMessageBox::Cancel;
}

std::optional<QMessageBox::StandardButton> MessageBox::takeNextAnswer(const Record& box) {
    if (!s_nextAnswer) return std::nullopt;
    s_answered = box;
    return std::exchange(s_nextAnswer, std::nullopt);
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) {
    s_nextAnswer = answer;
}

std::optional<MessageBox::Record> MessageBox::takeAnswered() {
    s_nextAnswer.reset();
    return std::exchange(s_answered, std::nullopt);
}

} // namespace dialogs
