#pragma once

#include "chart/ChartData.h"
#include "conversion/FigureRequest.h"

#include <QSize>
#include <QString>

#include <optional>

class QByteArray;
class QCPAxisRect;
class QCPLegend;
class QCPRange;
class QCustomPlot;

namespace chart {

// The parts of a built figure that the window works with.
struct FigureParts {
    QCPAxisRect* daily = nullptr;          // (1) daily fraction over time, the only panel that zooms and pans
    QCPAxisRect* heatMap = nullptr;        // (2) monthly mean fraction, years down, months across
    QCPAxisRect* references = nullptr;     // (3) monthly references beside mean exposure
    QCPLegend* referencesLegend = nullptr; // beside (3), above the summary, where it covers no bar or curve
};

// What a figure shows beside its data.
struct FigureLook {
    QString title = {};     // the whole title; empty for the subject and the reference it was taken against
    bool dataRange = false; // the heat map's colours span the months' means, not 0 to 1
};

// Replaces whatever plot shows with the four panels of data, under the title that names subject (the station,
// else the input's file name). The time axis starts out showing the whole period.
FigureParts buildFigure(QCustomPlot& plot, const ChartData& data, const QString& subject,
                        const FigureLook& look = {});

// What the chart window is called: the input's file name, and the station's name after it when there is one.
QString figureTitle(const QString& inputPath, const QString& stationName = {});

// What the figure's title names, as the converter's plot does: the station when there is one (its name and
// number, as conversion::figureSubject() gives them), else the input's file name.
QString figureSubject(const QString& inputPath, const QString& stationName = {});

// Whether this build can write SVG (Qt Svg may be missing from the Windows libraries).
inline constexpr bool kCanWriteSvg = CLOUDCOVER_WITH_SVG != 0;

// Why a figure cannot be written as SVG in this build.
QString svgUnavailable(const QString& path);

// The size and resolution a figure file is written at. The figure's text, marks and margins have one size in
// inches whatever the figure's, so a small figure holds less, not smaller text.
struct FigureFormat {
    conversion::FigureSize size = conversion::kDefaultFigureSize;
    int dpi = conversion::kDefaultDpi;
};

// The figure's own lengths are units of 1/96 inch (a desktop's pixel); this is the size in them.
QSize layoutSize(const FigureFormat& format);
// The pixels of a PNG at the format's resolution.
QSize pixelSize(const FigureFormat& format);

// Fits what plot shows to a width and height in the figure's units: month names or initials, the number of
// date ticks, and whether there is room for the summary panel. The window does it before each redraw.
void fitFigure(QCustomPlot& plot, QSize layout);

// What plot shows, at the format's size, as the bytes of a PNG, SVG or PDF file after fileFormat ("png",
// "svg", "pdf", any case). False when the format is none of these or the figure cannot be drawn.
bool renderFigure(QCustomPlot& plot, const QString& fileFormat, QByteArray& bytes,
                  const FigureFormat& format = {});

// Writes what plot shows to path at the format's size, as PNG, SVG or PDF after the path's extension (any
// case). Returns an empty text on success, else the reason for the user; a failed write leaves any earlier
// file at path as it was.
QString exportFigure(QCustomPlot& plot, const QString& path, const FigureFormat& format = {});

} // namespace chart
