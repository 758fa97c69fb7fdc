#include "export/TimelinePicture.h"

#include "archive/TextHelpers.h"
#include "audio/output/AudioOutput.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace vorlane {
namespace {

constexpr auto kOutputRate = static_cast<double>(audio::kOutputRate);
constexpr double kNamesWidth = 170;
constexpr double kLevelHeight = 56;
constexpr double kAxisHeight = 22;
constexpr double kLaneHeight = 34;
constexpr double kBarHeight = 22;
constexpr double kLegendHeight = 26;
constexpr double kFontSize = 11;

struct Colour {
    double r, g, b;
};

// One colour per family kind, so the lanes read at a glance.
Colour KindColour(std::string_view kind) {
    if (kind == "pad") {
        return {0.27, 0.51, 0.71};
    }
    if (kind == "long") {
        return {0.30, 0.62, 0.36};
    }
    if (kind == "shuffle") {
        return {0.85, 0.50, 0.16};
    }
    // Any other kind ends here, an empty one included; the legend shows this colour as "plain".
    return {0.55, 0.38, 0.68};
}

void SetColour(cairo_t* cr, Colour c, double alpha = 1.0) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

std::string_view ModeName(std::int32_t mode) {
    switch (mode) {
    case 0:
        return "in order";
    case 1:
        return "random";
    case 2:
        return "shuffled";
    default:
        return "no mode";
    }
}

// Where frames land on the picture. The span's start sits on a whole pixel of
// a grid fixed to the frames, so that a later span of the same length draws
// what an earlier one drew moved by whole pixels (a window scrolls what it has
// drawn); frames outside the span keep to its edges.
struct Scale {
    TimelineSpan span;
    double left;
    double width;
    double perFrame;
    double origin;

    Scale(TimelineSpan Span, double Left, double Width)
        : span(Span), left(Left), width(Width),
          perFrame(Width / static_cast<double>(std::max<std::uint64_t>(Span.to - Span.from, 1))),
          origin(std::floor(static_cast<double>(Span.from) * perFrame)) {}
    double At(std::uint64_t frame) const {
        return left + (static_cast<double>(frame) * perFrame - origin);
    }
    double X(std::uint64_t frame) const {
        if (frame <= span.from) {
            return left;
        }
        return std::min(At(frame), left + width);
    }
    bool Shows(std::uint64_t start, std::uint64_t end) const {
        return end >= span.from && start <= span.to;
    }
};

// Measures with the font size set at the time, so the size must be set before this is called, and
// be the same when the text is drawn.
double TextWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

void Text(cairo_t* cr, double x, double y, const std::string& text) {
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

// Archive names are bytes, read as Latin-1 as the JSON output reads them; the
// text renderer wants UTF-8 and no control characters.
std::string Printable(std::string_view name) {
    std::string text;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            text += "\xEF\xBF\xBD"; // U+FFFD
        } else if (byte < 0x80) {
            text += c;
        } else {
            // Latin-1 codes from 0x80 up equal their Unicode code points and take two bytes in
            // UTF-8: 0xE9 becomes C3 A9.
            text += static_cast<char>(0xC0U | (byte >> 6U));
            text += static_cast<char>(0x80U | (byte & 0x3FU));
        }
    }
    return text;
}

// A step of 1, 2 or 5 times a power of ten seconds that gives about ten ticks.
double TickSeconds(double seconds) {
    const double raw = seconds / 10;
    // The largest power of ten not above the raw step; the lower bound keeps log10 away from zero.
    // For 42 s the raw step is 4.2 and the power 1, so the loop returns 5.
    const double power = std::pow(10.0, std::floor(std::log10(std::max(raw, 1e-3))));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= raw) {
            return factor * power;
        }
    }
    // Reached when the raw step is above 5 times the power: 95 s has a raw step of 9.5 and gets
    // ticks 10 s apart.
    return 10 * power;
}

void DrawLevels(cairo_t* cr, const Timeline& timeline, const Scale& scale) {
    const auto& levels = timeline.Levels();
    cairo_set_source_rgb(cr, 0.93, 0.93, 0.95);
    cairo_rectangle(cr, scale.left, 0, scale.width, kLevelHeight);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.35, 0.35, 0.42);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const auto start = i * Timeline::kLevelFrames;
        const auto end = start + Timeline::kLevelFrames;
        if (!scale.Shows(start, end)) {
            continue;
        }
        // Level in dB over a 60 dB range reads better than a linear bar.
        const double db = 20 * std::log10(std::max(static_cast<double>(levels[i]), 1e-3));
        const double height = std::clamp((db + 60) / 60, 0.0, 1.0) * (kLevelHeight - 4);
        const double x = scale.X(start);
        cairo_rectangle(cr, x, kLevelHeight - height, std::max(scale.X(end) - x, 0.5), height);
    }
    cairo_fill(cr);
}

std::string AxisLabel(double t, double step) {
    std::array<char, 32> label{};
    std::snprintf(label.data(), label.size(), step < 1 ? "%.1f s" : "%.0f s", t);
    return label.data();
}

// A label is narrower than a font size per character: measured only near the edge.
double LabelBound(const std::string& label) {
    return kFontSize * static_cast<double>(label.size());
}

void DrawAxis(cairo_t* cr, const Scale& scale, double top, double bottom) {
    const double seconds = static_cast<double>(scale.span.to - scale.span.from) / kOutputRate;
    const double step = TickSeconds(seconds);
    const double first = std::ceil(static_cast<double>(scale.span.from) / kOutputRate / step);
    cairo_set_line_width(cr, 1);
    for (double t = first * step; t * kOutputRate <= static_cast<double>(scale.span.to);
         t += step) {
        const double x = std::round(scale.X(static_cast<std::uint64_t>(t * kOutputRate))) + 0.5;
        cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
        cairo_move_to(cr, x, top + kAxisHeight);
        cairo_line_to(cr, x, bottom);
        cairo_stroke(cr);
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        const auto label = AxisLabel(t, step);
        const double right = scale.left + scale.width + 10;
        if (x + 2 + LabelBound(label) <= right || x + 2 + TextWidth(cr, label) <= right) {
            Text(cr, x + 2, top + kAxisHeight - 7, label);
        }
    }
}

void DashedLine(cairo_t* cr, double x, double top, double bottom, double dash) {
    const std::array<double, 2> pattern{dash, dash};
    // A dash of 0 passes a count of 0, which cairo takes as a solid line.
    cairo_set_dash(cr, pattern.data(), dash > 0 ? 2 : 0, 0);
    cairo_move_to(cr, x, top);
    cairo_line_to(cr, x, bottom);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
}

// Start delays dotted, sound delays dashed, cycle delays solid: a thin line
// through the lane where the family waits. The dashes keep to where the delay
// started, cut at the picture's edge or not.
void DrawGap(cairo_t* cr, const TimelineGap& gap, const Scale& scale, double middle) {
    const std::array<double, 2> dotted{1.5, 3};
    const std::array<double, 2> dashed{6, 3};
    cairo_set_source_rgb(cr, 0.45, 0.45, 0.45);
    cairo_set_line_width(cr, 1.5);
    const double start = scale.X(gap.start);
    const double phase = start - scale.At(gap.start);
    if (gap.kind == TimelineGapKind::Start) {
        cairo_set_dash(cr, dotted.data(), 2, phase);
    } else if (gap.kind == TimelineGapKind::Sound) {
        cairo_set_dash(cr, dashed.data(), 2, phase);
    }
    cairo_move_to(cr, start, middle);
    cairo_line_to(cr, scale.X(gap.end), middle);
    cairo_stroke(cr);
    cairo_set_dash(cr, nullptr, 0, 0);
}

// True when the bar had room for its name.
bool DrawBar(cairo_t* cr, const TimelineBar& bar, const Scale& scale, Colour colour, double top,
             std::uint64_t now) {
    const double x0 = scale.X(bar.start);
    const double x1 = scale.X(bar.end.value_or(now));
    // A bar still playing is drawn paler, and runs up to now.
    SetColour(cr, colour, bar.end ? 0.85 : 0.6);
    cairo_rectangle(cr, x0, top, std::max(x1 - x0, 1.0), kBarHeight);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 1);
    for (const auto change : bar.recordChanges) {
        const double x = std::round(scale.X(change)) + 0.5;
        cairo_move_to(cr, x, top + 3);
        cairo_line_to(cr, x, top + kBarHeight - 3);
    }
    cairo_stroke(cr);
    const auto name = Printable(bar.sound);
    // The 6 is a margin of 3 pixels on either side: a name 40 pixels wide needs a bar of at least
    // 46.
    if (TextWidth(cr, name) + 6 > x1 - x0) {
        return false;
    }
    // Keeps the clip to this bar; without the restore everything drawn later would be cut to it.
    cairo_save(cr);
    cairo_rectangle(cr, x0, top, x1 - x0, kBarHeight);
    cairo_clip(cr);
    Text(cr, x0 + 3, top + kBarHeight / 2 + 4, name);
    cairo_restore(cr);
    return true;
}

// A triangle 10 pixels wide and 7 high that points down, its tip at x.
void DrawMarker(cairo_t* cr, double x, double top, Colour colour) {
    SetColour(cr, colour);
    cairo_move_to(cr, x - 5, top);
    cairo_line_to(cr, x + 5, top);
    cairo_line_to(cr, x, top + 7);
    cairo_close_path(cr);
    cairo_fill(cr);
}

constexpr Colour kFinishColour{0.85, 0.15, 0.15};
constexpr Colour kEndColour{0.75, 0.05, 0.05};

// The family's name and kind in the names column at the left of its lane.
void DrawLaneName(cairo_t* cr, const TimelineLane& lane, double top) {
    // The names stay in their column, so that a drawing clipped right of it
    // (a window redrawing what moves) can leave them out.
    double clipLeft = 0;
    double ignored = 0;
    cairo_clip_extents(cr, &clipLeft, &ignored, &ignored, &ignored);
    if (clipLeft >= kNamesWidth) {
        return;
    }
    cairo_save(cr);
    cairo_rectangle(cr, 0, top, kNamesWidth, kLaneHeight);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.15);
    cairo_set_font_size(cr, kFontSize + 1);
    Text(cr, 6, top + 15, Printable(lane.family));
    cairo_set_font_size(cr, kFontSize - 1);
    // A window opened while the track plays has not seen the family start.
    if (!lane.kind.empty()) {
        SetColour(cr, KindColour(lane.kind));
        Text(cr, 6, top + 28, lane.kind + ", " + std::string(ModeName(lane.mode)));
    }
    cairo_restore(cr);
}

// Calls Hidden for each bar drawn without its name.
template <typename HiddenName>
void DrawLane(cairo_t* cr, const TimelineLane& lane, const Scale& scale, double top,
              std::uint64_t now, HiddenName&& Hidden) {
    const auto colour = KindColour(lane.kind);
    const double barTop = top + (kLaneHeight - kBarHeight) / 2;
    cairo_set_font_size(cr, kFontSize);
    for (const auto& gap : lane.gaps) {
        if (scale.Shows(gap.start, gap.end)) {
            DrawGap(cr, gap, scale, top + kLaneHeight / 2);
        }
    }
    for (const auto& bar : lane.bars) {
        if (scale.Shows(bar.start, bar.end.value_or(now)) &&
            !DrawBar(cr, bar, scale, colour, barTop, now)) {
            Hidden(bar, scale.X(bar.start), barTop, scale.X(bar.end.value_or(now)));
        }
    }
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_set_line_width(cr, 2);
    for (const auto frame : lane.cycleEnds) {
        if (scale.Shows(frame, frame)) {
            const double x = scale.X(frame);
            cairo_move_to(cr, x, barTop - 3);
            cairo_line_to(cr, x, barTop + kBarHeight + 3);
        }
    }
    cairo_stroke(cr);
    if (lane.finishRequested && scale.Shows(*lane.finishRequested, *lane.finishRequested)) {
        DrawMarker(cr, scale.X(*lane.finishRequested), top, kFinishColour);
    }
}

// One entry of the legend: how wide it is, and how it draws itself at x on
// the row whose top is given.
struct LegendEntry {
    double width;
    std::function<void(double x, double top)> draw;
};

std::vector<LegendEntry> LegendEntries(cairo_t* cr) {
    std::vector<LegendEntry> entries;
    const auto label = [cr](double x, double top, const std::string& text) {
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        Text(cr, x, top + 17, text);
    };
    for (const std::string kind : {"pad", "long", "shuffle", "plain"}) {
        entries.push_back({26 + TextWidth(cr, kind), [cr, label, kind](double x, double top) {
                               SetColour(cr, KindColour(kind), 0.85);
                               cairo_rectangle(cr, x, top + 8, 14, 10);
                               cairo_fill(cr);
                               label(x + 18, top, kind);
                           }});
    }
    for (const auto& gap : {std::pair{TimelineGapKind::Start, "start delay"},
                            std::pair{TimelineGapKind::Sound, "sound delay"},
                            std::pair{TimelineGapKind::Cycle, "cycle delay"}}) {
        const auto kind = gap.first;
        const std::string text = gap.second;
        entries.push_back({40 + TextWidth(cr, text), [cr, label, kind, text](double x, double top) {
                               DrawGap(cr, {kind, 0, 1}, Scale{{0, 1}, x, 24}, top + 13);
                               label(x + 28, top, text);
                           }});
    }
    entries.push_back({30 + TextWidth(cr, "finish requested"), [cr, label](double x, double top) {
                           DrawMarker(cr, x + 5, top + 8, kFinishColour);
                           label(x + 14, top, "finish requested");
                       }});
    for (const std::string text : {"| cycle end", "¦ sequence repeat"}) {
        entries.push_back({16 + TextWidth(cr, text),
                           [label, text](double x, double top) { label(x, top, text); }});
    }
    return entries;
}

constexpr double kLegendRowHeight = 18;

struct SurfaceFree {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextFree {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceFree>;
using Context = std::unique_ptr<cairo_t, ContextFree>;

// Lays the legend out in rows that fit Width, the entries in order; gives
// Place each entry's x and row, and returns how many rows it takes.
template <typename Place> int LayOutLegend(cairo_t* cr, double Width, Place place) {
    cairo_set_font_size(cr, kFontSize);
    int row = 0;
    double x = 6;
    for (const auto& entry : LegendEntries(cr)) {
        if (x > 6 && x + entry.width > Width - 6) {
            ++row;
            x = 6;
        }
        place(entry, x, row);
        x += entry.width;
    }
    return row + 1;
}

double LegendHeight(cairo_t* cr, double width) {
    const int rows = LayOutLegend(cr, width, [](const LegendEntry&, double, int) {});
    return kLegendHeight + kLegendRowHeight * (rows - 1);
}

// The legend's rows depend on the font's widths: measured on a scratch surface.
double MeasuredLegendHeight(double width) {
    const Surface scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    const Context cr(cairo_create(scratch.get()));
    cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    return LegendHeight(cr.get(), width);
}

void DrawLegend(cairo_t* cr, double top, double width) {
    LayOutLegend(cr, width, [top](const LegendEntry& entry, double x, int row) {
        entry.draw(x, top + kLegendRowHeight * row);
    });
}

// The scale of a picture Width wide: right of the names, 10 pixels left at its right.
Scale ScaleOf(TimelineSpan span, double width) {
    if (span.to <= span.from) {
        span.to = span.from + 1;
    }
    return {span, kNamesWidth, std::max(width - kNamesWidth - 10, 10.0)};
}

// How far members still playing have come.
std::uint64_t NowOf(const Timeline& timeline, TimelineSpan span) {
    return span.now != 0 ? span.now : timeline.LastFrame();
}

double LaneTop(const Timeline& timeline, std::size_t lane) {
    const double levelHeight = timeline.Levels().empty() ? 0 : kLevelHeight;
    return levelHeight + kAxisHeight + kLaneHeight * static_cast<double>(lane);
}

// A bar drawn without its name, in picture coordinates, kept until the file is complete.
struct HiddenBar {
    std::string name;
    double x0, top, x1;
};

std::vector<HiddenBar> Draw(cairo_t* cr, const Timeline& timeline, TimelineSpan span, double width,
                            double height) {
    std::vector<HiddenBar> hidden;
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, kFontSize);
    const auto scale = ScaleOf(span, width);
    // Live, the window has events but no output to measure: no strip then.
    const double levelHeight = timeline.Levels().empty() ? 0 : kLevelHeight;
    const double lanesTop = levelHeight + kAxisHeight;
    const double lanesBottom = std::max(height - LegendHeight(cr, width), lanesTop);
    if (levelHeight > 0) {
        cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
        Text(cr, 6, kLevelHeight / 2 + 4, "level (RMS, 50 ms)");
    }
    for (std::size_t i = 0; i < timeline.Lanes().size(); ++i) {
        DrawLaneName(cr, timeline.Lanes()[i], LaneTop(timeline, i));
    }
    // What the scale places keeps right of the names, marks at its edge too.
    cairo_save(cr);
    cairo_rectangle(cr, scale.left, 0, width - scale.left, height);
    cairo_clip(cr);
    if (levelHeight > 0) {
        DrawLevels(cr, timeline, scale);
    }
    DrawAxis(cr, scale, levelHeight, lanesBottom);
    const auto now = NowOf(timeline, span);
    for (std::size_t i = 0; i < timeline.Lanes().size(); ++i) {
        DrawLane(cr, timeline.Lanes()[i], scale, LaneTop(timeline, i), now,
                 [&](const TimelineBar& bar, double x0, double barTop, double x1) {
                     hidden.push_back({bar.sound, x0, barTop, x1});
                 });
    }
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgb(cr, 0.3, 0.3, 0.3);
    for (const auto frame : timeline.SequenceRepeats()) {
        if (scale.Shows(frame, frame)) {
            DashedLine(cr, scale.X(frame), lanesTop, lanesBottom, 4);
        }
    }
    if (const auto end = timeline.TrackEnd(); end && scale.Shows(*end, *end)) {
        SetColour(cr, kEndColour);
        cairo_set_line_width(cr, 2);
        const double x = scale.X(*end);
        DashedLine(cr, x, 0, lanesBottom, 0);
        const bool roomRight = x + 30 < scale.left + scale.width;
        Text(cr, roomRight ? x + 3 : x - 24, lanesTop + 12, "end");
    }
    cairo_restore(cr);
    double ignored = 0;
    double clipBottom = 0;
    cairo_clip_extents(cr, &ignored, &ignored, &ignored, &clipBottom);
    if (clipBottom > lanesBottom) {
        DrawLegend(cr, lanesBottom, width);
    }
    return hidden;
}

// Names go between title tags, where a bare "<" or "&" would break the SVG.
std::string XmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Cairo writes no per-shape tooltips: each bar that could not show its name gets
// an invisible rectangle with a <title>, added after cairo's last element.
void AddTooltips(const std::string& path, const std::vector<HiddenBar>& bars) {
    if (bars.empty()) {
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last closing tag is the document's own; what goes in just before it lies on top and so
    // receives the pointer.
    const auto close = svg.rfind("</svg>");
    if (!in.good() && !in.eof()) {
        throw std::runtime_error("cannot read back " + path);
    }
    if (close == std::string::npos) {
        throw std::runtime_error("cannot add tooltips to " + path);
    }
    std::ostringstream titles;
    // Zero opacity rather than no fill: by default an SVG shape without a fill does not react to
    // the pointer, and no tooltip would appear.
    titles << "<g fill-opacity=\"0\">\n";
    for (const auto& bar : bars) {
        titles << "<rect x=\"" << bar.x0 << "\" y=\"" << bar.top << "\" width=\""
               << std::max(bar.x1 - bar.x0, 1.0) << "\" height=\"" << kBarHeight << "\"><title>"
               << XmlEscaped(Printable(bar.name)) << "</title></rect>\n";
    }
    titles << "</g>\n";
    svg.insert(close, titles.str());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << svg;
    // Flushing here brings out a failed write; the stream's destructor would swallow it.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

// Cairo calls report no errors themselves; the context or surface remembers the error, so one
// check after a run of drawing is enough.
void Check(cairo_status_t status, const std::string& path) {
    if (status != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot write " + path + ": " + cairo_status_to_string(status));
    }
}

} // namespace

int TimelineNaturalHeight(const Timeline& timeline, int Width) {
    const double levelHeight = timeline.Levels().empty() ? 0 : kLevelHeight;
    return static_cast<int>(levelHeight + kAxisHeight +
                            kLaneHeight * static_cast<double>(timeline.Lanes().size()) +
                            MeasuredLegendHeight(Width) + 4);
}

TimelineLaneArea LaneAreaOf(const Timeline& timeline, std::size_t Lane) {
    return {LaneTop(timeline, Lane), kLaneHeight, kNamesWidth};
}

double TimelineLegendTop(const Timeline& timeline, double Width, double Height) {
    const double levelHeight = timeline.Levels().empty() ? 0 : kLevelHeight;
    return std::max(Height - MeasuredLegendHeight(Width), levelHeight + kAxisHeight);
}

void DrawTimeline(cairo_t* cr, const Timeline& timeline, TimelineSpan Span, double Width,
                  double Height) {
    Draw(cr, timeline, Span, Width, Height);
}

namespace {

// A bar's name is measured without hinting, which moves each letter by at
// most half a pixel: whether the bar shows its name is only known within this.
double NameTolerance(const std::string& name) {
    return 2 + 0.5 * static_cast<double>(name.size());
}

// What of a bar an earlier drawing (moved by the shift) and a later one may
// draw differently: its end and its name, where either is not simply moved.
void AddBarChanges(const TimelineBar& bar, const Scale& before, const Scale& after, double shift,
                   double barTop, const std::function<double(const std::string&)>& measure,
                   std::vector<TimelineRect>& changed) {
    const auto endBefore = bar.end.value_or(before.span.now);
    const auto endAfter = bar.end.value_or(after.span.now);
    const bool wasShown = before.Shows(bar.start, endBefore);
    const bool shown = after.Shows(bar.start, endAfter);
    if (!wasShown && !shown) {
        return;
    }
    const double x0b = before.X(bar.start) - shift;
    const double x1b = before.X(endBefore) - shift;
    const double x0a = after.X(bar.start);
    const double x1a = after.X(endAfter);
    const bool cut = bar.start < after.span.from && before.span.from != after.span.from;
    if (wasShown == shown && x0a == x0b && x1a == x1b && !cut) {
        return;
    }
    const auto name = Printable(bar.sound);
    const double tolerance = NameTolerance(name);
    const double named = measure(name) + 6;
    // Cut at the left edge, it shows its name there while it has room.
    if (cut) {
        changed.push_back({after.left - 1, barTop, named + tolerance + 2, kBarHeight});
    }
    // Drawn at least a pixel wide.
    const double endB = std::max(x1b, x0b + 1);
    const double endA = std::max(x1a, x0a + 1);
    const double from = std::min(endB, endA) - 1;
    changed.push_back({from, barTop, std::max(endB, endA) + 1 - from, kBarHeight});
    const double wideB = x1b - x0b;
    const double wideA = x1a - x0a;
    if (std::min(wideB, wideA) - tolerance <= named &&
        named <= std::max(wideB, wideA) + tolerance) {
        changed.push_back({x0a - 1, barTop, named + tolerance + 2, kBarHeight});
    }
}

} // namespace

std::optional<TimelineMove> TimelineMoveBetween(const Timeline& timeline, TimelineSpan Before,
                                                TimelineSpan After, double Width, double Height) {
    Before.now = NowOf(timeline, Before);
    After.now = NowOf(timeline, After);
    const auto before = ScaleOf(Before, Width);
    const auto after = ScaleOf(After, Width);
    const auto length = [](const Scale& scale) { return scale.span.to - scale.span.from; };
    if (!timeline.Levels().empty() || length(before) != length(after) ||
        after.span.from < before.span.from || after.origin - before.origin >= after.width) {
        return std::nullopt;
    }
    TimelineMove move;
    move.shift = static_cast<int>(after.origin - before.origin);
    const double shift = move.shift;
    auto& changed = move.changed;
    const double left = after.left;
    if (before.span.from != after.span.from || before.span.to != after.span.to) {
        const double step = TickSeconds(static_cast<double>(length(after)) / kOutputRate);
        const double last =
            std::floor(static_cast<double>(after.span.to) / kOutputRate / step) * step;
        const double label = LabelBound(AxisLabel(last, step)) + 4;
        // What comes in at the right, and the axis labels that now fit there.
        const double from = after.left + after.width + 10 - label - shift;
        changed.push_back({from, 0, Width - from, Height});
        // What goes at the left: marks just before the edge, the labels of ticks gone.
        changed.push_back({left, 0, 8, Height});
        changed.push_back({left, 0, label, LaneTop(timeline, 0)});
    }
    const Surface scratch(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
    const Context cr(cairo_create(scratch.get()));
    cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr.get(), kFontSize);
    const std::unique_ptr<cairo_font_options_t, decltype(&cairo_font_options_destroy)> options(
        cairo_font_options_create(), cairo_font_options_destroy);
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr.get(), options.get());
    const auto measure = [&cr](const std::string& text) { return TextWidth(cr.get(), text); };
    for (std::size_t i = 0; i < timeline.Lanes().size(); ++i) {
        const auto& lane = timeline.Lanes()[i];
        const double top = LaneTop(timeline, i);
        for (const auto& bar : lane.bars) {
            AddBarChanges(bar, before, after, shift, top + (kLaneHeight - kBarHeight) / 2, measure,
                          changed);
        }
        if (lane.finishRequested && after.Shows(*lane.finishRequested, *lane.finishRequested)) {
            move.whole.push_back({after.X(*lane.finishRequested) - 6, top - 1, 12, 9});
        }
    }
    // Its label keeps inside the scale.
    if (const auto end = timeline.TrackEnd()) {
        for (const double x : {before.X(*end) - shift, after.X(*end)}) {
            changed.push_back({x - 26, 0, 62, Height});
        }
    }
    return move;
}

void WriteTimelinePicture(const std::string& Path, const Timeline& timeline, TimelineSpan Span,
                          int Width, int Height) {
    // Every name that does not end in ".svg" is written as PNG, whatever its extension.
    const bool svg = LowerAscii(RightChars(Path, 4)) == ".svg";
    Surface surface(svg ? cairo_svg_surface_create(Path.c_str(), Width, Height)
                        : cairo_image_surface_create(CAIRO_FORMAT_RGB24, Width, Height));
    Check(cairo_surface_status(surface.get()), Path);
    if (svg) {
        cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
    }
    std::vector<HiddenBar> hidden;
    {
        // The context lives in a scope of its own, so that it is gone before the surface is
        // finished.
        const Context cr(cairo_create(surface.get()));
        hidden = Draw(cr.get(), timeline, Span, Width, Height);
        Check(cairo_status(cr.get()), Path);
    }
    if (svg) {
        // Cairo completes the SVG only when the surface is finished; AddTooltips needs the closing
        // tag, and a write error shows in the status only afterwards.
        cairo_surface_finish(surface.get());
        Check(cairo_surface_status(surface.get()), Path);
        surface.reset();
        AddTooltips(Path, hidden);
    } else {
        Check(cairo_surface_write_to_png(surface.get(), Path.c_str()), Path);
    }
}

} // namespace vorlane
