#include "dialogs/FigureSizeDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

#include <utility>

namespace dialogs {

std::optional<std::optional<FigureSizeDialog::Choice>> FigureSizeDialog::s_next;
std::optional<FigureSizeDialog::Request> FigureSizeDialog::s_request;

namespace {

// Lengths of a unit to the inch; a pixel's follows the resolution.
double perInch(const QString& unit, int dpi) {
    if (unit == u"mm") return 25.4;
    if (unit == u"cm") return 2.54;
    if (unit == u"in") return 1;
    return dpi;
}

QDoubleSpinBox* lengthField(QWidget* parent, const QString& name, double value) {
    auto* field = new QDoubleSpinBox(parent);
    field->setObjectName(name);
    field->setAccessibleName(name);
    field->setDecimals(2);
    field->setRange(0.01, 100000);
    field->setValue(value);
    return field;
}

class SizeDialog : public QDialog {
public:
    SizeDialog(QWidget* parent, const FigureSizeDialog::Request& request)
        : QDialog(parent), m_units(request.units),
          m_width(lengthField(this, QStringLiteral("Width"), request.offered.width)),
          m_height(lengthField(this, QStringLiteral("Height"), request.offered.height)),
          m_unit(new QComboBox(this)), m_dpi(new QSpinBox(this)), m_unitShown(request.offered.unit) {
        setWindowTitle(QStringLiteral("Chart Size"));
        setObjectName(QStringLiteral("ChartSizeDialog"));
        m_unit->setObjectName(QStringLiteral("Unit"));
        m_unit->setAccessibleName(QStringLiteral("Unit"));
        m_unit->addItems(m_units);
        m_unit->setCurrentIndex(request.offered.unit);
        m_dpi->setObjectName(QStringLiteral("Resolution"));
        m_dpi->setAccessibleName(QStringLiteral("Resolution in dots per inch"));
        m_dpi->setRange(10, 2400);
        m_dpi->setValue(request.offered.dpi);
        m_dpi->setToolTip(QStringLiteral("For PNG, and for a size in px; SVG and PDF are in physical units"));
        auto* form = new QFormLayout(this);
        form->addRow(QStringLiteral("&Width:"), m_width);
        form->addRow(QStringLiteral("H&eight:"), m_height);
        form->addRow(QStringLiteral("&Unit:"), m_unit);
        form->addRow(QStringLiteral("&Resolution (dpi):"), m_dpi);
        auto* note = new QLabel(QStringLiteral("The text stays 7.5 to 9 pt at any size."), this);
        form->addRow(note);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        form->addRow(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        // A new unit shows the same size in it.
        connect(m_unit, &QComboBox::currentIndexChanged, this, &SizeDialog::convertToUnit);
    }

    FigureSizeDialog::Choice choice() const {
        return {m_width->value(), m_height->value(), m_unit->currentIndex(), m_dpi->value()};
    }

private:
    void convertToUnit(int unit) {
        if (unit < 0 || m_unitShown < 0 || m_unitShown >= m_units.size()) return;
        const double factor =
            perInch(m_units[unit], m_dpi->value()) / perInch(m_units[m_unitShown], m_dpi->value());
        m_width->setValue(m_width->value() * factor);
        m_height->setValue(m_height->value() * factor);
        m_unitShown = unit;
    }

    QStringList m_units;
    QDoubleSpinBox* m_width;
    QDoubleSpinBox* m_height;
    QComboBox* m_unit;
    QSpinBox* m_dpi;
    int m_unitShown;
};

} // namespace

std::optional<FigureSizeDialog::Choice> FigureSizeDialog::ask(QWidget* parent, const Request& request) {
    s_request = request;
    if (s_next) return *std::exchange(s_next, std::nullopt);
    SizeDialog dialog(parent, request);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
}

void FigureSizeDialog::setNextAnswer(const std::optional<Choice>& answer) {
    s_next = answer;
}

std::optional<FigureSizeDialog::Request> FigureSizeDialog::takeRequest() {
    return std::exchange(s_request, std::nullopt);
}

} // namespace dialogs
