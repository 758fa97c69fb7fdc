#pragma once

#include "sound/Timeline.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using cairo_t = struct _cairo; // NOLINT(bugprone-reserved-identifier): cairo's own name

namespace vorlane {

// The frames a picture shows, [from, to), and how far members still playing
// have come (0: as far as the timeline has heard).
struct TimelineSpan {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::uint64_t now = 0;
};

// How tall a picture of the timeline Width wide is at its natural size, for
// its lanes and the rows its legend takes.
int TimelineNaturalHeight(const Timeline& timeline, int Width);

// Where DrawTimeline puts a lane: its top and height, and the width of the
// names column at its left (front ends put their own controls there).
struct TimelineLaneArea {
    double top = 0;
    double height = 0;
    double namesWidth = 0;
};
TimelineLaneArea LaneAreaOf(const Timeline& timeline, std::size_t Lane);
// Where DrawTimeline puts the legend, below the lanes, in a picture this size.
double TimelineLegendTop(const Timeline& timeline, double Width, double Height);

// Draws the timeline over Span into a Width x Height area at the origin: family
// names at the left, the level strip (when the timeline has levels) and time
// axis on top, a lane per family with its member bars, delays, cycle ends and
// finish marks, the track's end, and at the bottom the legend, in as many rows
// as the width needs. The one drawing of a timeline, for files and for the window alike.
void DrawTimeline(cairo_t* cr, const Timeline& timeline, TimelineSpan Span, double Width,
                  double Height);

// A rectangle of a picture, in its units.
struct TimelineRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// How the drawing of an unchanged timeline over After, Width x Height, comes
// from its drawing over Before: right of the names column, the drawing over
// Before moved left by shift whole pixels is the one over After but within the
// changed rectangles (they may reach past the picture). Cairo blends the
// slanted edges of a shape cut by a clip a shade apart from a whole drawing:
// a rectangle drawn again that meets one of the shapes in whole should take
// it in. Nothing when After is not such a move: another length of time, an
// earlier start, a move by the whole width, a level strip.
struct TimelineMove {
    int shift = 0;
    std::vector<TimelineRect> changed;
    std::vector<TimelineRect> whole;
};
std::optional<TimelineMove> TimelineMoveBetween(const Timeline& timeline, TimelineSpan Before,
                                                TimelineSpan After, double Width, double Height);

// Writes the picture to an SVG or PNG file (chosen by the name's extension:
// ".svg" or ".png"). In SVG, a member bar too short for its name carries the
// name as a tooltip. Throws std::runtime_error when the file cannot be written.
void WriteTimelinePicture(const std::string& Path, const Timeline& timeline, TimelineSpan Span,
                          int Width, int Height);

} // namespace vorlane
