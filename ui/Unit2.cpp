#include "ui/Unit2.h"

#include "conversion/ConversionRun.h"
#include "platform/FileSystem.h"
#include "ui/Application.h"
#include "ui/ClickableLineEdit.h"
#include "ui/MessageBox.h"
#include "ui/OpenFileDialog.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm2* Form2 = nullptr;

namespace {

// The layout is drawn for Segoe UI; Liberation Sans comes within two pixels of its widths, where the
// usual Linux default runs some 15% wider and cuts off the title line.
const QString kFontFamily = QStringLiteral("Segoe UI");

QLabel* addLabel(QWidget* parent, const char* name, const QString& text, QPoint topLeft) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(topLeft);
    label->adjustSize();
    return label;
}

template <typename Control>
Control* addControl(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* control = new Control(text, parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(geometry);
    return control;
}

} // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent) {
    QFont::insertSubstitution(kFontFamily, QStringLiteral("Liberation Sans"));
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Solar Exposure to Cloud Cover"));
    setFont(QFont(kFontFamily, 9));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    resize(617, 175);

    // Created in the order the focus chain should start from; the labels take no focus.
    Label2 = addLabel(this, "Label2", QStringLiteral("Name of solar exposure file"), {15, 61});
    Label2->setBackgroundRole(QPalette::Button);
    Label2->setAutoFillBackground(true);
    Label3 = addLabel(this, "Label3", QStringLiteral("Name of Cloud cover file"), {179, 104});
    Label4 = addLabel(
        this, "Label4",
        QStringLiteral("This Routine is used to convert a BOM solar exposure file to a cloud cover file"),
        {15, 8});
    Label4->setFont(QFont(kFontFamily, 12, QFont::Bold));
    Label4->adjustSize();
    Lfinish = addLabel(this, "Lfinish", QStringLiteral("Run Completed"), {471, 136});
    Lfinish->hide();
    Label1 = addLabel(this, "Label1", QStringLiteral("must be .csv"), {520, 57});

    Brun = addControl<QPushButton>(this, "Brun", QStringLiteral("Run Routine"), {479, 95, 75, 25});
    Brun->setEnabled(false);
    // Enter runs the button while it has the focus, but it never becomes the window's default button,
    // so Enter in an edit field starts nothing.
    Brun->setAutoDefault(true);
    Efolder = addControl<ui::ClickableLineEdit>(
        this, "Efolder", QStringLiteral("Click Here -input the BOM solar exposure file "),
        {179, 54, 318, 23});
    Etsfile = addControl<QLineEdit>(this, "Etsfile", QStringLiteral("cloudcover.csv"), {330, 96, 121, 23});
    Edirto = addControl<QLineEdit>(this, "Edirto", QStringLiteral("Edirto"), {208, 144, 243, 23});
    Edirto->hide();

    setTabOrder(Brun, Efolder);
    setTabOrder(Efolder, Etsfile);
    setTabOrder(Etsfile, Edirto);

    OpenDialog1 = new ui::OpenFileDialog(this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));

    connect(Brun, &QPushButton::clicked, this, [this] { ui::dispatch([this] { BrunClick(); }); });
    connect(Efolder, &ui::ClickableLineEdit::clicked, this,
            [this] { ui::dispatch([this] { EfolderClick(); }); });
}

TForm2::~TForm2() {
    if (Form2 == this) Form2 = nullptr;
}

void TForm2::BrunClick() {
    if (!conversion::RunConversion(Efolder->text().toStdString(), Edirto->text().toStdString(),
                                   Etsfile->text().toStdString())) {
        ui::MessageBox::show(this, QMessageBox::NoIcon,
                             QStringLiteral("The solar data file was not found,Attention!"));
        return;
    }
    Lfinish->show();
}

void TForm2::EfolderClick() {
    if (!OpenDialog1->execute()) return;
    const QString path = OpenDialog1->fileName();
    Efolder->setText(path);
    Efolder->setCursorPosition(0);
    Brun->setEnabled(true);
    const std::string bytes = path.toStdString();
    const std::string_view directory = platform::directoryWithSeparator(bytes);
    // A path without a separator leaves the output folder as it was.
    if (!directory.empty()) Edirto->setText(QString::fromUtf8(directory.data(), qsizetype(directory.size())));
}
