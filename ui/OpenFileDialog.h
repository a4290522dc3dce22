#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace ui {

// The open-file dialog: the files the program takes listed first (all files with the second filter), one
// file chosen, a typed name accepted whether or not it exists, and the file chosen last offered again the
// next time. Tests answer it through dialogs::FileDialog.
class OpenFileDialog : public QObject {
    Q_OBJECT
public:
    explicit OpenFileDialog(QWidget* parent);

    // Runs the dialog modally; true when a file was chosen, which fileName() then gives.
    bool execute();
    QString fileName() const { return m_fileName; }
    // The file the dialog offers the next time, as if it had been chosen in it.
    void setFileName(const QString& fileName) { m_fileName = fileName; }

private:
    QString m_fileName;
};

} // namespace ui
