#pragma once

#include "conversion/Conversion.h"
#include "conversion/RunResults.h"
#include "conversion/SolarRadiation.h"
#include "platform/FileSystem.h"
#include "platform/System.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <map>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace chart {
class ChartWindow;
}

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
    // input file or shows "Run Completed". An existing output that this window did not write from the
    // same input is replaced only when the user says so.
    void run();

    // Opens the chart of the latest completed run in its own window, or raises it when it is open.
    void showChart();

    // The doubt notice's action: the clear-sky reference chosen, and the run made again with it.
    void useClearSky();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The constructor's steps: the designed labels, then the buttons and fields, the focus chain, what the
    // controls do.
    void addLabels();
    void addControls();
    void orderFocus();
    void connectControls();
    // What screen readers announce: each control's name and description; each label names its field.
    void nameControls();
    void describeDoubt(const QString& doubt);
    void inputPathChanged(const QString& text);
    void showNotFound();
    // True when no output of the plan would replace a file that this window did not write from the same
    // input, or when the user agreed to replace it.
    enum class ReplaceAnswer { Replace, OwnName, Cancel };
    ReplaceAnswer mayReplaceOutputs(const conversion::InputPlan& plan);
    // The plan's outputs that are there and not this window's own results of the same input; holds says
    // what the first of them that this window wrote holds.
    QStringList outputsToAskAbout(const conversion::InputPlan& plan, QString& holds) const;
    // The plan converted, asking first where it would replace a file; a plan of the pair's own name
    // when the user asks for one. Nothing, having said why, when nothing was written.
    std::optional<conversion::ConvertedInput> convertAsked(const QString& input,
                                                           std::optional<conversion::InputPlan>& plan);
    // The finished run's line, its doubt and what it was divided by.
    void showCompleted(const conversion::InputPlan& plan);
    void rememberOutputs(const conversion::InputPlan& plan, const conversion::StationDetails& station);
    // The second row: the reference the run writes with, and the station's place typed for it.
    void addReferenceRow();
    // The input's plan as the fields ask it; nothing, having said why, when a typed place is no place or
    // the clear-sky reference has none.
    std::optional<conversion::InputPlan> planOf(const QString& input, const std::string& name);
    // The place the note or the table gives the chosen input, shown in the empty fields.
    void showKnownPlace(const QString& path);

    QLabel* m_title;
    QLabel* m_inputLabel;
    ClickableLineEdit* m_inputPath;
    QLabel* m_inputHint;
    QLabel* m_outputLabel;
    QLineEdit* m_outputName;
    QPushButton* m_runButton;
    QLabel* m_completed;
    QLabel* m_doubt; // when the fractions should be doubted: why and what to do, whole in its tooltip
    QPushButton* m_chartButton;
    QLineEdit* m_outputFolder;
    QLabel* m_referenceLabel;
    QComboBox* m_reference; // monthly (the designed run) or the clear sky
    QLabel* m_latitudeLabel;
    QLineEdit* m_latitude; // empty: the note's or the table's
    QLabel* m_heightLabel;
    QLineEdit* m_height;
    QPushButton* m_useClearSky; // beside a notice that advises the clear-sky reference
    OpenFileDialog* m_openDialog;

    // The latest completed run, for its chart; an open chart window follows every new run.
    conversion::RunResults m_lastResults;
    QString m_lastInput;
    QString m_lastLabel;
    QString m_lastStation;
    std::optional<conversion::solar::Site> m_lastSite; // from the note, for the chart's clear-sky curve
    QPointer<chart::ChartWindow> m_chart;
    // Every output this window wrote (as the engine tells one file from another), to the input it wrote
    // it from and the file it was then, so that a re-run replaces its own results without asking, and
    // only while nothing else has written that path since.
    struct WrittenFile {
        platform::FileKey source;
        platform::os::FileStatus status;
        QString station;   // as the Replace question names it; empty when nothing names it
        QString reference; // "the monthly reference" or "the clear-sky reference"
    };
    std::map<platform::FileKey, WrittenFile> m_written;
};

} // namespace ui
