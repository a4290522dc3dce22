#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QWidget;

namespace ui {

// The open-file dialog: the files the program takes listed first (all files with the second filter), one
// file chosen, a typed name accepted whether or not it exists, and the file chosen last offered again the
// next time.
class OpenFileDialog : public QObject {
    Q_OBJECT
public:
    explicit OpenFileDialog(QWidget* parent);

    // Runs the dialog modally; true when a file was chosen, which fileName() then gives.
    bool execute();
    QString fileName() const { return m_fileName; }
    // The file the dialog offers the next time, as if it had been chosen in it.
    void setFileName(const QString& fileName) { m_fileName = fileName; }

    // The next execute() takes this name at once instead of opening a window; an empty name is a
    // cancel.
    static void setNextFileName(const QString& fileName);
    // Takes back a name that setNextFileName() left unused; none when a dialog took it.
    static std::optional<QString> takeNextFileName();

private:
    QString m_fileName;

    static std::optional<QString> s_nextFileName;
};

} // namespace ui
