#pragma once

#include <QLineEdit>

namespace ui {

// An edit field that asks for its chooser on a click of the left mouse button (pressed and released inside
// it) and on the keys that open a drop-down: Return, Enter, F4, Alt+Down, and Space while the text is as
// it was set or wholly selected (as after Tab moves into it), so that a blank can still be typed into a
// path. Gaining the focus alone asks for nothing.
class ClickableLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

    // A text that only invites input: while the field holds it untouched, typing, pasting or deleting
    // replaces the whole of it.
    void setHint(const QString& hint) { m_hint = hint; }

signals:
    void clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
    QString m_hint;
};

} // namespace ui
