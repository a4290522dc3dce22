#pragma once

#include "chart/ChartData.h"

#include <QSize>
#include <QString>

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

// Replaces whatever plot shows with the four panels of data, under title. The time axis starts out showing
// the whole period.
FigureParts buildFigure(QCustomPlot& plot, const ChartData& data, const QString& title);

// The figure's title: the input's file name, and the station's name after it when there is one.
QString figureTitle(const QString& inputPath, const QString& stationName = {});

// Whether this build can write SVG (Qt Svg may be missing from the Windows libraries).
inline constexpr bool kCanWriteSvg = CLOUDCOVER_WITH_SVG != 0;

// Why a figure cannot be written as SVG in this build.
QString svgUnavailable(const QString& path);

// The size a figure is written at when nothing else asks for one.
inline constexpr QSize kExportSize{1400, 1000};

// What plot shows, at size, as the bytes of a PNG, SVG or PDF file after format ("png", "svg", "pdf", any
// case). False when the format is none of these or the figure cannot be drawn.
bool renderFigure(QCustomPlot& plot, const QString& format, QByteArray& bytes, QSize size = kExportSize);

// Writes what plot shows to path at size, as PNG, SVG or PDF after the path's extension (any case). Returns
// an empty text on success, else the reason for the user; a failed write leaves any earlier file at path as
// it was.
QString exportFigure(QCustomPlot& plot, const QString& path, QSize size = kExportSize);

} // namespace chart
