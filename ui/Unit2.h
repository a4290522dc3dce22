#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace ui {
class ClickableLineEdit;
class OpenFileDialog;
} // namespace ui

// The one window: choose the solar-exposure file, name the output, run the conversion.
class TForm2 : public QWidget {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Runs the conversion on the three texts; reports a missing input file or shows "Run Completed".
    void BrunClick();
    // Lets the user choose the input file, which also gives the output folder and enables the run.
    void EfolderClick();

private:
    QPushButton* Brun;
    ui::ClickableLineEdit* Efolder;
    QLineEdit* Etsfile;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Lfinish;
    ui::OpenFileDialog* OpenDialog1;
    QLineEdit* Edirto;
    QLabel* Label1;
};

extern TForm2* Form2;
