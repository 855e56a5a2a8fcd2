// The timeline picture: a few shapes per command and per stretch.
#include "tools/linkcheck/timeline.h"

#include <algorithm>
#include <cstdio>

#include "cddrive/rip/text.h"
#include "linkfile/script.h"

namespace linkcheck {
namespace {

constexpr double kWidth = 1200, kLeft = 80, kRight = 40;
constexpr double kBarRow = 28, kLabelRow = 15;
// Text widths as a browser's sans-serif draws them, near enough to keep
// labels apart: pixels a character at 11 px, and at the title's 14 px bold.
constexpr double kCharWidth = 6.5, kTitleCharWidth = 8.6, kTitleLine = 18;
constexpr size_t kTitleLines = 3;
const char kRefused[] = "#c01010";

struct Frame {
    double top = 0; // of the bands, below the title
    double bandHeight = 0;
    double bandsBottom = 0;
    uint64_t endMs = 1;
    const std::vector<uint32_t>* starts = nullptr;
    uint32_t leadout = 1;
};

std::string Num(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Text for the picture: bytes that are not printable text (a control byte,
// invalid UTF-8 in a name) as \xNN, so the file stays valid XML, then XML's
// own escapes.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : cddrive::Printable(text)) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

double X(const Frame& f, uint64_t ms) {
    // Time 0 lands at 80 and endMs at 1160, the width less both margins.
    return kLeft +
           (kWidth - kLeft - kRight) * static_cast<double>(ms) / static_cast<double>(f.endMs);
}

// Track t (1-based) has band t - 1 from the bottom; a frame sits in its band
// by how far into the track it is.
double Y(const Frame& f, uint32_t frame) {
    const std::vector<uint32_t>& starts = *f.starts;
    // The count of starts at or below the frame is its 1-based track. With starts 150 and 18150,
    // frame 18150 gives t = 2 and into = 0, the bottom edge of the second band.
    size_t t = std::upper_bound(starts.begin(), starts.end(), frame) - starts.begin();
    if (t == 0) t = 1;
    uint32_t begin = starts[t - 1];
    // The last track has no next start and ends at the leadout. A track without length keeps its
    // frames on the band's lower edge instead of dividing by zero.
    uint32_t end = t < starts.size() ? starts[t] : f.leadout;
    double into = end > begin ? double(frame - begin) / double(end - begin) : 0;
    return f.bandsBottom - (double(t - 1) + into) * f.bandHeight;
}

// Only text is escaped; extra goes into the tag as it is and must begin with a blank.
std::string Text(double x, double y, const std::string& text, const char* extra = "") {
    return "<text x=\"" + Num(x) + "\" y=\"" + Num(y) + "\"" + extra + ">" + Escaped(text) +
           "</text>\n";
}

std::string Bands(const Frame& f) {
    std::string out;
    for (size_t t = 1; t <= f.starts->size(); ++t) {
        double top = f.bandsBottom - double(t) * f.bandHeight;
        out += "<rect x=\"" + Num(kLeft) + "\" y=\"" + Num(top) + "\" width=\"" +
               Num(kWidth - kLeft - kRight) + "\" height=\"" + Num(f.bandHeight) + "\" fill=\"" +
               (t % 2 ? "#f2f2f2" : "#e4e4e4") + "\"/>\n";
        // Bands lower than 9 have no room for a label, which is the case from 41 tracks on (360 /
        // 41 is about 8.8).
        if (f.bandHeight >= 9)
            out += Text(kLeft - 6, top + f.bandHeight / 2 + 4, "track " + std::to_string(t),
                        " text-anchor=\"end\"");
    }
    return out;
}

} // namespace

uint64_t AxisStep(uint64_t endMs) {
    constexpr uint64_t kMaxTicks = 12;
    const uint64_t steps[] = {1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000, 600000};
    // The first step that fits 12 whole intervals wins: a run of 90000 ms passes over 1000, 2000
    // and 5000 (18 intervals) and takes 10000, which gives ten ticks. The result is never 0, which
    // the loop in Axis relies on to end.
    for (uint64_t s : steps)
        if (endMs / s <= kMaxTicks) return s;
    // Longer runs: whole ten minutes, as many as keep the ticks as few.
    return (endMs / kMaxTicks + 600000 - 1) / 600000 * 600000;
}

namespace {

std::string Axis(const Frame& f) {
    const uint64_t step = AxisStep(f.endMs);
    std::string out;
    double y = f.bandsBottom;
    for (uint64_t ms = 0; ms <= f.endMs; ms += step) {
        char label[24];
        // Minutes are not folded into hours, so 65 minutes read 65:00. Steps are whole seconds, so
        // the label loses nothing.
        std::snprintf(label, sizeof label, "%llu:%02llu",
                      static_cast<unsigned long long>(ms / 60000),
                      static_cast<unsigned long long>(ms / 1000 % 60));
        out += "<line x1=\"" + Num(X(f, ms)) + "\" y1=\"" + Num(y) + "\" x2=\"" + Num(X(f, ms)) +
               "\" y2=\"" + Num(y + 5) + "\" stroke=\"#000\"/>\n";
        out += Text(X(f, ms), y + 17, label, " text-anchor=\"middle\"");
    }
    return out;
}

// The stretch as a line from where it began to where it was left, bent at
// each track it enters.
std::string StretchLine(const Frame& f, const cddrive::Stretch& s, bool replay) {
    // DrawTimeline passes only stretches with end above from and since below endMs; otherwise the
    // unsigned differences here would wrap.
    uint64_t frames = s.end - s.from;
    // Rounded up, so that turning the time back into frames below, which rounds down, gives the
    // full count again: 1 frame is 14 ms, and 14 ms is 1 frame.
    uint64_t lengthMs = (frames * 1000 + cddrive::kFramesPerSecond - 1) / cddrive::kFramesPerSecond;
    uint64_t untilMs = s.until == cddrive::kPlayedOut ? s.since + lengthMs : s.until;
    untilMs = std::min(untilMs, f.endMs);
    uint64_t played = (untilMs - s.since) * cddrive::kFramesPerSecond / 1000;
    // end is exclusive. A stretch from 150 to 225 that played out has played = 75, and the limit
    // makes its last frame 224 rather than 225, which may belong to the next track.
    uint32_t last = static_cast<uint32_t>(std::min<uint64_t>(s.from + played, s.end - 1));
    std::string points = Num(X(f, s.since)) + "," + Num(Y(f, s.from));
    for (uint32_t start : *f.starts)
        if (start > s.from && start <= last) {
            // When the play reaches this track: 750 frames past from is 10000 ms after since. Both
            // points share that time, one for the last frame of the old track and one for the
            // first of the new.
            uint64_t ms = s.since + uint64_t{start - s.from} * 1000 / cddrive::kFramesPerSecond;
            points += " " + Num(X(f, ms)) + "," + Num(Y(f, start - 1) - 0.01);
            points += " " + Num(X(f, ms)) + "," + Num(Y(f, start));
        }
    points += " " + Num(X(f, untilMs)) + "," + Num(Y(f, last));
    std::string out = "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"#1f5fbf\" " +
                      "stroke-width=\"2.5\"" + (replay ? " stroke-dasharray=\"6,3\"" : "") + "/>\n";
    return out + "<circle cx=\"" + Num(X(f, s.since)) + "\" cy=\"" + Num(Y(f, s.from)) +
           "\" r=\"3\" fill=\"#1f5fbf\"/>\n";
}

// A refusal marks what did not happen: it neither starts a stretch nor ends a hold.
bool IsCommand(const TimelineMark& mark) {
    return !mark.refusal;
}

// The command that was running when a stretch began, or null.
const TimelineMark* MarkBefore(const std::vector<TimelineMark>& marks, uint64_t ms) {
    const TimelineMark* found = nullptr;
    for (const TimelineMark& mark : marks)
        if (mark.ms <= ms && IsCommand(mark)) found = &mark;
    return found;
}

// A stretch that no command started: the player replays its loop. Commands
// send their play within a few milliseconds of being marked.
bool IsReplay(const std::vector<TimelineMark>& marks, const cddrive::Stretch& s) {
    const TimelineMark* mark = MarkBefore(marks, s.since);
    if (!mark) return false;
    // After a play marked at 5000, a stretch at 5002 is the command's own and one at 5003 is a
    // replay. Waits and delays start no play, so a stretch right after one still counts as a
    // replay.
    bool started = s.since <= mark->ms + 2 && mark->opcode != OpWait && mark->opcode != OpDelay;
    return !started;
}

// Null means that the command gets no bar. Legend repeats these colours and has to change with
// them.
const char* BarColour(int32_t opcode) {
    switch (opcode) {
    case OpWait:
        return "#7fb07f";
    case OpDelay:
        return "#e0a040";
    case OpPause:
        return "#a0a0a0";
    default:
        return nullptr;
    }
}

// When what a command holds ends: a wait or a delay at the next command, a
// pause at the next one that moves the drive (delays and waits keep it).
uint64_t HeldUntil(const Frame& f, const std::vector<TimelineMark>& marks, size_t i) {
    for (size_t next = i + 1; next < marks.size(); ++next) {
        if (!IsCommand(marks[next])) continue;
        bool keeps = marks[next].opcode == OpDelay || marks[next].opcode == OpWait;
        if (marks[i].opcode != OpPause || !keeps) return marks[next].ms;
    }
    return f.endMs;
}

// Waits, delays and pauses as bars: a pause on a row of its own, under the others.
std::string Bars(const Frame& f, const std::vector<TimelineMark>& marks, double y) {
    std::string out;
    for (size_t i = 0; i < marks.size(); ++i) {
        const char* colour = IsCommand(marks[i]) ? BarColour(marks[i].opcode) : nullptr;
        if (!colour) continue;
        uint64_t until = HeldUntil(f, marks, i);
        double top = marks[i].opcode == OpPause ? y + 12 : y;
        double x = X(f, marks[i].ms), width = std::max(1.0, X(f, until) - x);
        out += "<rect x=\"" + Num(x) + "\" y=\"" + Num(top) + "\" width=\"" + Num(width) +
               "\" height=\"10\" fill=\"" + colour + "\"><title>" +
               Escaped(std::to_string(marks[i].line) + ": " + marks[i].text) + "</title></rect>\n";
    }
    return out;
}

// The first row of labels where one from left to right runs into no label
// before it; the row then ends at right.
size_t LabelRow(std::vector<double>& rowEnd, double left, double right) {
    size_t row = 0;
    while (row < rowEnd.size() && rowEnd[row] > left)
        ++row;
    if (row == rowEnd.size()) rowEnd.push_back(0);
    rowEnd[row] = right;
    return row;
}

// The thin line from the bands down to a label; a refusal's red, bold and dashed.
std::string MarkLine(const Frame& f, double x, double bottom, bool refusal) {
    std::string stroke = refusal ? std::string("\" stroke=\"") + kRefused +
                                       "\" stroke-width=\"1.5\" stroke-dasharray=\"4,3\"/>\n"
                                 : "\" stroke=\"#c03030\" stroke-width=\"0.6\" "
                                   "stroke-opacity=\"0.5\"/>\n";
    return "<line x1=\"" + Num(x) + "\" y1=\"" + Num(f.top) + "\" x2=\"" + Num(x) + "\" y2=\"" +
           Num(bottom) + stroke;
}

// Each mark: a line across the bands and its line number and word (a refusal
// in red), in the first row of labels where it runs into no label before it.
// The labels are drawn over all the lines, each on a white halo, so that no
// line runs through a label's words.
std::string Labels(const Frame& f, const std::vector<TimelineMark>& marks, double y,
                   size_t& rowsUsed) {
    std::string lines, texts;
    std::vector<double> rowEnd;
    for (const TimelineMark& mark : marks) {
        double x = X(f, mark.ms);
        std::string label =
            mark.line == 0 ? mark.word : std::to_string(mark.line) + ": " + mark.word;
        double width = kCharWidth * double(label.size()) + 6;
        // A label at the right edge stands to the left of its line.
        bool leftward = x + width > kWidth;
        size_t row = LabelRow(rowEnd, leftward ? x - width : x, leftward ? x : x + width);
        double ly = y + double(row) * kLabelRow;
        lines += MarkLine(f, x, ly - 10, mark.refusal);
        std::string attributes = std::string(" fill=\"") + (mark.refusal ? kRefused : "#802020") +
                                 "\"" + (mark.refusal ? " font-weight=\"bold\"" : "") +
                                 (leftward ? " text-anchor=\"end\"" : "") +
                                 " stroke=\"#fff\" stroke-width=\"3\" paint-order=\"stroke\"";
        std::string title =
            mark.line == 0 ? mark.text : std::to_string(mark.line) + ": " + mark.text;
        texts += "<g><title>" + Escaped(title) + "</title>" +
                 Text(leftward ? x - 2 : x + 2, ly, label, attributes.c_str()) + "</g>\n";
    }
    rowsUsed = rowEnd.size();
    return lines + texts;
}

// Text cut into lines of at most `width` characters at blanks (a longer word
// is cut where it must), at most `most` lines, the last ending in an
// ellipsis when text is left over.
std::vector<std::string> Wrapped(const std::string& text, size_t width, size_t most) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size() && lines.size() < most) {
        size_t end = std::min(text.size(), at + width);
        if (end < text.size()) {
            size_t blank = text.rfind(' ', end);
            if (blank != std::string::npos && blank > at) end = blank;
            // A word cut where it must is cut between characters, not inside one.
            while (end > at + 1 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                --end;
        }
        lines.push_back(text.substr(at, end - at));
        at = end;
        while (at < text.size() && text[at] == ' ')
            ++at;
    }
    if (at < text.size()) {
        std::string& last = lines.back();
        if (last.size() + 3 > width) last.resize(width > 3 ? width - 3 : 0);
        last += "...";
    }
    return lines;
}

// The title in as many lines as it needs, up to three; all of it on hover.
std::string Title(const std::string& title, double& bottom) {
    const size_t width = static_cast<size_t>((kWidth - kLeft - kRight) / kTitleCharWidth);
    std::string lines;
    double y = 24;
    for (const std::string& line : Wrapped(title, width, kTitleLines)) {
        lines += Text(kLeft, y, line, " font-size=\"14\" font-weight=\"bold\"");
        y += kTitleLine;
    }
    bottom = y + 2;
    // A viewport of its own: a font wider than the estimate is cut at the
    // right margin, never drawn past the picture's edge.
    return "<svg width=\"" + Num(kWidth - kRight) + "\" height=\"" + Num(bottom) +
           "\" overflow=\"hidden\"><title>" + Escaped(title) + "</title>\n" + lines + "</svg>\n";
}

// A file the program dropped at load leaves nothing played: the chart says why.
std::string Dropped(const Frame& f, const std::vector<TimelineMark>& marks,
                    const std::vector<cddrive::Stretch>& played) {
    for (const cddrive::Stretch& s : played)
        if (s.end > s.from) return "";
    for (const TimelineMark& mark : marks) {
        if (!mark.refusal || mark.line != 0) continue;
        const size_t width = static_cast<size_t>((kWidth - kLeft - kRight - 24) / 7.5);
        double y = f.top + 22;
        std::string out;
        for (const std::string& line : Wrapped(mark.text, width, 4)) {
            out += Text(
                kLeft + 12, y, line,
                (std::string(" font-size=\"13\" font-weight=\"bold\" fill=\"") + kRefused + "\"")
                    .c_str());
            y += 17;
        }
        return out;
    }
    return "";
}

std::string Legend(double y) {
    std::string out;
    struct Item {
        const char* colour;
        const char* text;
    } items[] = {{"#7fb07f", "wait"}, {"#e0a040", "delay"}, {"#a0a0a0", "pause"}};
    double x = kLeft;
    out += "<line x1=\"" + Num(x) + "\" y1=\"" + Num(y - 4) + "\" x2=\"" + Num(x + 24) +
           "\" y2=\"" + Num(y - 4) + "\" stroke=\"#1f5fbf\" stroke-width=\"2.5\"/>\n";
    out += Text(x + 28, y, "played");
    x += 90;
    out += "<line x1=\"" + Num(x) + "\" y1=\"" + Num(y - 4) + "\" x2=\"" + Num(x + 24) +
           "\" y2=\"" + Num(y - 4) +
           "\" stroke=\"#1f5fbf\" stroke-width=\"2.5\" stroke-dasharray=\"6,3\"/>\n";
    out += Text(x + 28, y, "loop replay");
    x += 120;
    for (const Item& item : items) {
        out += "<rect x=\"" + Num(x) + "\" y=\"" + Num(y - 9) +
               "\" width=\"24\" height=\"10\" fill=\"" + item.colour + "\"/>\n" +
               Text(x + 28, y, item.text);
        x += 90;
    }
    out += "<line x1=\"" + Num(x + 12) + "\" y1=\"" + Num(y - 11) + "\" x2=\"" + Num(x + 12) +
           "\" y2=\"" + Num(y + 1) + "\" stroke=\"" + kRefused +
           "\" stroke-width=\"1.5\" stroke-dasharray=\"4,3\"/>\n" +
           Text(x + 28, y, "refused", (std::string(" fill=\"") + kRefused + "\"").c_str());
    return out;
}

} // namespace

std::string DrawTimeline(const std::vector<TimelineMark>& marks,
                         const std::vector<cddrive::Stretch>& played,
                         const std::vector<uint32_t>& trackStart, uint32_t leadout, uint64_t endMs,
                         const std::string& title) {
    static const std::vector<uint32_t> kNoDisc = {0};
    Frame f;
    f.starts = trackStart.empty() ? &kNoDisc : &trackStart;
    f.leadout = std::max<uint32_t>(leadout, 1);
    f.endMs = std::max<uint64_t>(endMs, 1);
    double tracks = double(f.starts->size());
    std::string heading = Title("linkcheck --play " + title, f.top);
    f.bandHeight = std::clamp(360.0 / tracks, 6.0, 48.0);
    f.bandsBottom = f.top + tracks * f.bandHeight;

    std::string body = Bands(f) + Axis(f);
    for (const cddrive::Stretch& s : played)
        if (s.since < f.endMs && s.end > s.from) body += StretchLine(f, s, IsReplay(marks, s));
    body += Dropped(f, marks, played);
    double barsY = f.bandsBottom + 26;
    body += Bars(f, marks, barsY);
    size_t rows = 0;
    body += Labels(f, marks, barsY + kBarRow + 12, rows);
    double legendY = barsY + kBarRow + 12 + double(rows) * kLabelRow + 16;
    body += Legend(legendY);
    double height = legendY + 14;

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      Num(kWidth) + "\" height=\"" + Num(height) + "\" viewBox=\"0 0 " +
                      Num(kWidth) + " " + Num(height) +
                      "\" font-family=\"sans-serif\" font-size=\"11\">\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n";
    return svg + heading + body + "</svg>\n";
}

} // namespace linkcheck
