#pragma once

#include <QLineEdit>

namespace ui {

// An edit field that tells a click of the left mouse button (pressed and released inside it) apart from
// gaining the focus by keyboard, which must open nothing.
class ClickableLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};

} // namespace ui
