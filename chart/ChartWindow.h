#pragma once

#include "chart/ChartData.h"
#include "chart/ChartFigure.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QFrame;
class QCustomPlot;
class QLineEdit;
class QPushButton;

namespace chart {

// The chart of one run in its own resizable window: the time axis zooms with the mouse wheel and pans by
// dragging, a double-click shows the whole period again, the pointer shows the day under it, and "Save As…"
// (Ctrl+S) writes the figure as PNG, SVG or PDF at a size it asks for. Escape and Ctrl+W close it. A
// choice redraws the same run against the monthly or the clear-sky reference, the latter at the latitude
// and height of the note or typed beside it; nothing is read or written for it.
class ChartWindow : public QWidget {
    Q_OBJECT
public:
    explicit ChartWindow(QWidget* parent = nullptr);

    // Shows a new run; an open window simply changes to it. inputPath names the run's input file, where
    // "Save As…" offers to save; label is what the title calls it (by default the file's name). With the
    // station's site, the references panel draws its clear-sky curve.
    void setResults(const conversion::RunResults& results, const QString& inputPath,
                    const QString& stationName = {}, const QString& label = {},
                    const std::optional<conversion::solar::Site>& site = std::nullopt);

    // Where save errors go; by default a warning box. The window that owns this one can route them to its
    // own message seam.
    using ErrorHandler = std::function<void(QWidget* parent, const QString& message)>;
    void setErrorHandler(ErrorHandler handler) { m_errorHandler = std::move(handler); }

    // The tooltip text for the pointer at pos in the plot's coordinates: the date, exposure and fraction of
    // the day there, or an empty text away from any day.
    QString toolTipAt(const QPoint& pos) const;

    const ChartData& data() const { return m_data; }
    QCustomPlot* plot() const { return m_plot; }
    const FigureParts& parts() const { return m_parts; }

    // Writes the figure as shown (its time axis as zoomed) at the size last chosen in "Save As…", at first
    // the converter's default; the error text, or empty on success.
    QString saveTo(const QString& path);
    const FigureFormat& saveFormat() const { return m_format; }

    // Redraws the run against the clear-sky reference (true) or the monthly one. The clear sky needs a
    // latitude in the window's field; without one the error handler says so and the reference stays.
    void showReference(bool clearSky);

private:
    // The constructor's steps: names, hints and sizes of the controls; what they do; where they sit.
    void describeControls();
    void connectControls();
    void layOutControls();
    void draw();
    // The place typed in the latitude and height fields; nothing without a valid latitude.
    std::optional<conversion::solar::Site> typedSite() const;
    void saveAs();
    // The size for "Save As…", asked in a small dialog; none when cancelled.
    std::optional<FigureFormat> askFormat();
    void resetZoom();
    void showFocus(bool focused);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showToolTip(QMouseEvent* event);
    void keepTimeRangeInside(const QCPRange& range);

    QCustomPlot* m_plot;
    QComboBox* m_reference;
    QLineEdit* m_latitude;
    QLineEdit* m_elevation;
    QPushButton* m_saveAs;
    QFrame* m_frame;
    conversion::RunResults m_results; // as the run gave them, against the reference it used
    QString m_title;                  // the window's: the input's name and the station
    QString m_subject;                // the figure's: the station, else the input's name
    std::string m_stationName;        // for the figure's description
    ChartData m_data;
    FigureParts m_parts;
    // The time axis's whole period, to which a double-click goes back.
    double m_periodStart = 0;
    double m_periodEnd = 0;
    QString m_inputPath;
    ErrorHandler m_errorHandler;
    FigureFormat m_format;
};

} // namespace chart
