/*
 * Draws one game's expected scores as a self-contained SVG text, and supplies the file name and
 * the XML escaping that go with it. The chart is appended to a single string from back to front:
 * ground, curve, grid lines, labels, marks and legend, since later SVG elements cover earlier
 * ones. Two small functions map a position and a score to coordinates, and curve, grid and marks
 * share them, so they stay aligned when the layout constants change.
 */
#include "next/analyse/svg_chart.h"

#include <algorithm>
#include <cstdio>

#include "next/analyse/pgn_game.h"

namespace next::analyse {

namespace {

constexpr double WIDTH = 800, HEIGHT = 380;
// Edges of the plot area. SVG's y grows downwards, so BOTTOM is the larger number and stands for a
// score of 0.
constexpr double LEFT = 56, RIGHT = 780, TOP = 70, BOTTOM = 320;

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f", v);
    return text;
}

// The length of the UTF-8 sequence that starts the text at the index, 0 when it is broken.
size_t utf8Length(const std::string& text, size_t at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    uint32_t code = 0;
    if (lead < 0x80) return 1;
    // C0 and C1 could only begin over-long forms, and leads above F4 would pass the last code
    // point, 10FFFF, so neither is accepted.
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
    else return 0;
    // A sequence cut off by the end of the text counts as broken; this check also keeps the loop
    // below within the string.
    if (at + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char c = static_cast<unsigned char>(text[at + k]);
        if ((c & 0xC0) != 0x80) return 0;
        // Each following byte adds six bits: C3 A9 starts with 3 and becomes 3 * 64 + 41 = 233,
        // the code of "é".
        code = (code << 6) | (c & 0x3F);
    }
    // Over-long forms, surrogates and the two non-characters XML forbids.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) {
        return 0;
    }
    return length;
}

const char* markColour(int32_t nag) {
    // Any other nag gets the colour of an inaccuracy. The legend takes its colours from here too,
    // so both change together.
    return nag == NAG_BLUNDER ? "#d01c1c" : nag == NAG_MISTAKE ? "#e8820c" : "#d9b310";
}

}  // namespace

std::string xmlText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = utf8Length(text, i);
        if (length == 0 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
            out += '?';
            ++i;
            continue;
        }
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // Characters of several bytes land here and are copied whole, as their lead byte matches
        // none of the cases above.
        default: out.append(text, i, length); break;
        }
        i += length;
    }
    return out;
}

std::string chartFileName(int64_t gameNumber, const std::string& white, const std::string& black) {
    const auto part = [](const std::string& name) {
        std::string out;
        for (const char c : name) {
            // The limit is in bytes, but only ASCII is written to the part, so the cut cannot
            // split a character.
            if (out.size() >= 40) break;
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
            if (plain) out += c;
            else if (!out.empty() && out.back() != '_') out += '_';
        }
        while (!out.empty() && out.back() == '_') out.pop_back();
        return out.empty() ? std::string("unknown") : out;
    };
    char prefix[32];
    // Padding to four digits keeps files in game order when sorted by name, up to game 9999;
    // larger numbers simply grow longer.
    std::snprintf(prefix, sizeof(prefix), "%04lld", static_cast<long long>(std::max<int64_t>(0, gameNumber)));
    std::string name = prefix;
    name += '-';
    name += part(white);
    name += '-';
    name += part(black);
    name += ".svg";
    return name;
}

std::string chartSvg(const GameChart& chart) {
    const size_t positions = chart.whiteExpected.size();
    // The number of gaps between positions. With one position or none it is 1, which keeps x()
    // from dividing by zero.
    const double steps = positions > 1 ? static_cast<double>(positions - 1) : 1.0;
    // With five positions there are four steps, and position 2 lies at 56 + 724 * 2 / 4 = 418.
    const auto x = [&](double position) { return LEFT + (RIGHT - LEFT) * position / steps; };
    // A score of 0.5 lies at 320 - 250 * 0.5 = 195; scores outside 0 to 1 are held at the edge of
    // the plot.
    const auto y = [&](double expected) { return BOTTOM - (BOTTOM - TOP) * std::clamp(expected, 0.0, 1.0); };

    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(WIDTH) + "\" height=\"" + number(HEIGHT) +
           "\" viewBox=\"0 0 " + number(WIDTH) + " " + number(HEIGHT) + "\" font-family=\"sans-serif\">\n";
    svg += "<title>" + xmlText(chart.title) + "</title>\n";
    svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    svg += "<text x=\"" + number(LEFT) + "\" y=\"28\" font-size=\"18\" font-weight=\"bold\">" + xmlText(chart.title) +
           "</text>\n";
    svg += "<text x=\"" + number(LEFT) + "\" y=\"50\" font-size=\"13\" fill=\"#555555\">" + xmlText(chart.subtitle) +
           "</text>\n";
    // Black's share of the chances is the dark ground, White's the light area below the curve.
    svg += "<rect x=\"" + number(LEFT) + "\" y=\"" + number(TOP) + "\" width=\"" + number(RIGHT - LEFT) +
           "\" height=\"" + number(BOTTOM - TOP) + "\" fill=\"#4a4a4a\"/>\n";
    if (positions > 0) {
        // The polygon starts and ends on the bottom edge, so that closing it fills everything
        // under the curve.
        std::string area = number(x(0)) + "," + number(BOTTOM);
        std::string curve;
        for (size_t p = 0; p < positions; ++p) {
            const std::string point = number(x(static_cast<double>(p))) + "," + number(y(chart.whiteExpected[p]));
            area += " " + point;
            curve += (p == 0 ? "" : " ") + point;
        }
        area += " " + number(x(steps)) + "," + number(BOTTOM);
        svg += "<polygon points=\"" + area + "\" fill=\"#f2f2f2\"/>\n";
        svg += "<polyline points=\"" + curve + "\" fill=\"none\" stroke=\"#1f5fa8\" stroke-width=\"2\"/>\n";
    }
    for (const double level : {0.25, 0.5, 0.75}) {
        svg += "<line x1=\"" + number(LEFT) + "\" y1=\"" + number(y(level)) + "\" x2=\"" + number(RIGHT) + "\" y2=\"" +
               number(y(level)) + "\" stroke=\"#9a9a9a\" stroke-width=\"1\"" +
               (level == 0.5 ? "" : " stroke-dasharray=\"4 4\"") + "/>\n";
    }
    svg += "<g font-size=\"12\" fill=\"#333333\" text-anchor=\"end\">\n";
    svg += "<text x=\"" + number(LEFT - 6) + "\" y=\"" + number(TOP + 4) + "\">1</text>\n";
    svg += "<text x=\"" + number(LEFT - 6) + "\" y=\"" + number(y(0.5) + 4) + "\">0.5</text>\n";
    svg += "<text x=\"" + number(LEFT - 6) + "\" y=\"" + number(BOTTOM + 4) + "\">0</text>\n";
    svg += "</g>\n";
    // Move numbers along the bottom, about ten of them.
    svg += "<g font-size=\"11\" fill=\"#333333\" text-anchor=\"middle\">\n";
    const int64_t moves = static_cast<int64_t>(steps + 1) / 2 + 1;
    // Rounded up, so the labels stay few: 81 positions give 80 steps, 41 moves and a label at
    // every fifth move.
    const int64_t every = std::max<int64_t>(1, (moves + 9) / 10);
    for (int64_t m = 0; m <= moves; m += every) {
        // The position before White's move of that number. When Black moves first everything
        // shifts by one: move 0 falls at -1 and is skipped, and position 1 carries the first
        // number plus one.
        const double position = 2.0 * static_cast<double>(m) - (chart.blackMovesFirst ? 1.0 : 0.0);
        if (position < 0 || position > steps) continue;
        svg += "<text x=\"" + number(x(position)) + "\" y=\"" + number(BOTTOM + 18) + "\">" +
               std::to_string(chart.firstMoveNumber + m) + "</text>\n";
    }
    svg += "</g>\n";
    // Each marked move: a dot on the curve after it, named beside it (above, or below near the top).
    svg += "<g font-size=\"10\" text-anchor=\"middle\">\n";
    for (const ChartMark& mark : chart.marks) {
        // Position 0 is the start, so the move at ply p is drawn at p + 1. The test for a negative
        // ply must come before the cast to an unsigned type.
        if (mark.ply < 0 || static_cast<size_t>(mark.ply + 1) >= positions) continue;
        const double px = x(static_cast<double>(mark.ply + 1));
        const double py = y(chart.whiteExpected[static_cast<size_t>(mark.ply + 1)]);
        svg += "<circle cx=\"" + number(px) + "\" cy=\"" + number(py) + "\" r=\"5\" fill=\"" + markColour(mark.nag) +
               "\" stroke=\"#000000\" stroke-width=\"1\"><title>" + xmlText(mark.label) + "</title></circle>\n";
        // Above the curve lies the dark ground, below it the light area.
        const bool below = py - TOP < 16;
        // The offset is larger below because y places the baseline, and the letters rise from it
        // towards the dot.
        const double labelY = below ? py + 17 : py - 9;
        const char* ink = below ? "#000000" : "#ffffff";
        svg += "<text x=\"" + number(px) + "\" y=\"" + number(labelY) + "\" fill=\"" + ink + "\">" +
               xmlText(mark.label) + "</text>\n";
    }
    svg += "</g>\n";
    // The legend.
    const double legendY = HEIGHT - 18;
    svg += "<g font-size=\"12\" fill=\"#333333\">\n";
    svg += "<text x=\"" + number(LEFT) + "\" y=\"" + number(legendY) + "\">White's expected score after each move</text>\n";
    double legendX = 400;
    for (const int32_t nag : {NAG_DUBIOUS, NAG_MISTAKE, NAG_BLUNDER}) {
        // Raised by 4 because the text's y is its baseline, while a circle's is its centre.
        svg += "<circle cx=\"" + number(legendX) + "\" cy=\"" + number(legendY - 4) + "\" r=\"5\" fill=\"" +
               markColour(nag) + "\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
        const char* word = nag == NAG_BLUNDER ? "blunder ??" : nag == NAG_MISTAKE ? "mistake ?" : "inaccuracy ?!";
        svg += "<text x=\"" + number(legendX + 10) + "\" y=\"" + number(legendY) + "\">" + word + "</text>\n";
        legendX += 120;
    }
    svg += "</g>\n</svg>\n";
    return svg;
}

}  // namespace next::analyse
