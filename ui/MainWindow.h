#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {

class ClickableLineEdit;
class OpenFileDialog;

// The one window: choose the solar-exposure file, name the output, run the conversion. The controls keep
// their designed object names (Brun, Efolder, Etsfile, Edirto, Lfinish, Label1 to Label4, OpenDialog1; the
// window itself Form2), by which tests and accessibility tools find them.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Takes `path` as the input file exactly as if it had been chosen in the open-file dialog: a file
    // argument and a dropped file come this way.
    void chooseInputPath(const QString& path);

    // Opens the open-file dialog (a click into the input field, or its keys).
    void chooseInputFile();

    // Runs the conversion of the path in the input field into the folder of that path; reports a missing
    // input file or shows "Run Completed".
    void run();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void inputPathChanged(const QString& path);

    QLabel* m_title;
    QLabel* m_inputLabel;
    ClickableLineEdit* m_inputPath;
    QLabel* m_inputHint;
    QLabel* m_outputLabel;
    QLineEdit* m_outputName;
    QPushButton* m_runButton;
    QLabel* m_completed;
    QLineEdit* m_outputFolder;
    OpenFileDialog* m_openDialog;
};

} // namespace ui
