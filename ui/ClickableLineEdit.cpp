#include "ui/ClickableLineEdit.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace ui {

namespace {

bool opensTheChooser(const QKeyEvent& key, bool spaceOpens) {
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    switch (key.key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F4:
        return modifiers == Qt::NoModifier;
    case Qt::Key_Down:
        return modifiers == Qt::AltModifier;
    case Qt::Key_Space:
        return modifiers == Qt::NoModifier && spaceOpens;
    default:
        return false;
    }
}

bool replacesTheHint(const QKeyEvent& key) {
    if (key.matches(QKeySequence::Paste) || key.key() == Qt::Key_Backspace || key.key() == Qt::Key_Delete)
        return true;
    const QString text = key.text();
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

void ClickableLineEdit::keyPressEvent(QKeyEvent* event) {
    // Space is a blank once the user edits the text, unless the whole of it is selected to be replaced.
    if (opensTheChooser(*event, !isModified() || text().isEmpty() || selectedText() == text())) {
        event->accept();
        emit clicked();
        return;
    }
    if (!m_hint.isEmpty() && !isModified() && text() == m_hint && replacesTheHint(*event)) selectAll();
    QLineEdit::keyPressEvent(event);
}

void ClickableLineEdit::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton;
    QLineEdit::mousePressEvent(event);
}

void ClickableLineEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (click) emit clicked();
}

} // namespace ui
