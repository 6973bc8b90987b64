/*
 * Reads SVG-style path text into subpaths of points, with every curve and arc flattened into line
 * points as it is read. PathLexer keeps one read position; parse_path drives it one command step
 * at a time and carries the current point, the subpath start, the previous command and its last
 * control point from step to step. Cubic curves add 14 points each and quadratic curves add 10;
 * add_arc adds about 28 points per full turn. An open subpath is stored only with two or more
 * points, while a closed one is stored whenever it has any point.
 */
#include "ui/icon/path.hpp"

#include <algorithm>
#include <cmath>

#include "ui/gfx/pixel_math_impl.hpp"

namespace slx::icon {

namespace {

// Tab is not a separator, so a step that meets one consumes nothing and reading stops there.
bool is_separator(char c) { return c == '\n' || c == ' ' || c == ','; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr float two_pi = 6.2831855f;

Point lerp(Point a, Point b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
// Mirrors control through about: control (10, 10) about (10, 0) gives (10, -10), the first control
// point of a smooth S after that C.
Point reflect(Point control, Point about) { return {2.0f * about.x - control.x, 2.0f * about.y - control.y}; }

// Appends the points of an elliptical arc from `from` to `to`, by the
// endpoint-to-centre conversion of SVG (notes F.6.5 and F.6.6).
void add_arc(std::vector<Point>& points, Point from, float rx, float ry, float rotation, bool large_arc, bool sweep,
             Point to) {
    // An arc whose two ends are the same point adds nothing.
    if (from.x == to.x && from.y == to.y) return;
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // A zero radius makes the arc a straight line to its end.
    if (rx < 0.000001f || ry < 0.000001f) {
        points.push_back(to);
        return;
    }
    const float phi = rotation * 3.1415927f / 180.0f;
    const float cos_phi = std::cos(phi);
    const float sin_phi = std::sin(phi);
    // Half the chord, turned by -phi into the ellipse's own axes; centre and angles are found in
    // that frame and turned back afterwards.
    const float hx = (from.x - to.x) / 2.0f;
    const float hy = (from.y - to.y) / 2.0f;
    const float x1 = cos_phi * hx + sin_phi * hy;
    const float y1 = -sin_phi * hx + cos_phi * hy;
    const float lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // Radii too short to span the chord are scaled up until they just fit: A1 1 from (0, 0) to
    // (10, 0) gives x1 = -5 and lambda = 25, so both radii grow to 5 and the centre lands on the
    // midpoint (5, 0).
    if (lambda > 1.0f) {
        const float grow = std::sqrt(lambda);
        rx *= grow;
        ry *= grow;
    }
    const float rx2 = rx * rx;
    const float ry2 = ry * ry;
    const float denominator = rx2 * y1 * y1 + ry2 * x1 * x1;
    float coefficient = 0.0f;
    // Too small a denominator leaves the coefficient 0, so the centre sits at the chord midpoint;
    // the max stops rounding after the growth step from giving the root a negative argument.
    if (denominator >= 1e-9f) {
        coefficient = std::sqrt(std::max((rx2 * ry2 - denominator) / denominator, 0.0f));
        // Of the two possible centres, the sign picks the one that matches the large-arc and sweep
        // flags.
        if (large_arc == sweep) coefficient = -coefficient;
    }
    const float cx1 = coefficient * rx * y1 / ry;
    const float cy1 = -coefficient * ry * x1 / rx;
    const float cx = cos_phi * cx1 - sin_phi * cy1 + (from.x + to.x) / 2.0f;
    const float cy = sin_phi * cx1 + cos_phi * cy1 + (from.y + to.y) / 2.0f;
    const float ux = (x1 - cx1) / rx;
    const float uy = (y1 - cy1) / ry;
    const float vx = (-x1 - cx1) / rx;
    const float vy = (-y1 - cy1) / ry;
    const float start = std::atan2(uy, ux);
    float delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    // The sweep flag fixes the direction: set means a positive angle, clear a negative one, adding
    // or taking a full turn when atan2 gave the other sign.
    if (!sweep && delta > 0.0f) delta -= two_pi;
    if (sweep && delta < 0.0f) delta += two_pi;
    // About 28 steps per turn and never fewer than 2: a half circle has |delta| = pi, pi / (2 pi /
    // 28) = 14 points.
    const int32_t k = std::max(2, gfx::ceil_i32(std::fabs(delta) / (two_pi / 28.0f)));
    // Counting from 1 leaves out the start point, which the subpath already holds.
    for (int32_t i = 1; i <= k; ++i) {
        const float angle = start + delta * float(i) / float(k);
        const float ex = rx * std::cos(angle);
        const float ey = ry * std::sin(angle);
        points.push_back({cos_phi * ex - sin_phi * ey + cx, sin_phi * ex + cos_phi * ey + cy});
    }
}

}  // namespace

bool PathLexer::skip_separators() {
    while (pos_ < text_.size() && is_separator(text_[pos_])) ++pos_;
    // True while characters remain, so the caller can read the next one.
    return pos_ < text_.size();
}

float PathLexer::number() {
    skip_separators();
    bool negative = false;
    // The sign is consumed even when no digit follows, so "-" alone reads as -0 and moves one
    // character on.
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) negative = text_[pos_++] == '-';
    size_t at = pos_;
    float value = 0.0f;
    bool any_digit = false;
    while (at < text_.size() && is_digit(text_[at])) {
        value = value * 10.0f + float(text_[at++] - '0');
        any_digit = true;
    }
    // Only one dot belongs to a number; "0.5.5" reads as 0.5 and then .5.
    if (at < text_.size() && text_[at] == '.') {
        ++at;
        // The place factor is built in float, so long fractions can differ slightly from the
        // correctly rounded decimal.
        float factor = 0.1f;
        while (at < text_.size() && is_digit(text_[at])) {
            value += float(text_[at++] - '0') * factor;
            factor *= 0.1f;
            any_digit = true;
        }
    }
    // Without a digit the position stays put (a lone "." consumes nothing), which is what lets
    // parse_path notice a step that made no progress.
    if (any_digit) pos_ = at;
    return negative ? -value : value;
}

bool PathLexer::flag() {
    skip_separators();
    if (pos_ >= text_.size()) return false;
    // One character is a whole flag, so packed flags such as "01" read as two flags.
    return text_[pos_++] == '1';
}

void parse_path(std::string_view text, std::vector<Subpath>& out) {
    PathLexer lex(text);
    Point current{};
    Point start{};
    std::vector<Point> subpath;
    // Numbers before any letter are read as if an M had come first.
    char command = 'M';
    char previous = 0;           // the last command, upper case
    Point last_control{};        // its last control point, for S and T
    bool start_pending = false;  // after Z, a drawing command starts at the subpath start

    // A one-point open subpath is dropped; clear makes the moved-from vector a known empty one
    // again.
    const auto store_open = [&] {
        if (subpath.size() >= 2) out.push_back({std::move(subpath), false});
        subpath.clear();
    };
    // After Z the next drawing step first puts the subpath start back, so the new open subpath
    // begins where the closed one began.
    const auto begin_drawing = [&] {
        if (start_pending) subpath.push_back(start);
        start_pending = false;
    };
    // Relative coordinates add to the point before the step, because current changes only after
    // the step's end point is read; this holds for both control points of C as well.
    const auto point = [&](bool relative) {
        const float x = lex.number();
        const float y = lex.number();
        return relative ? Point{current.x + x, current.y + y} : Point{x, y};
    };

    while (lex.skip_separators()) {
        // Kept to see whether this step consumed any text.
        const size_t step_start = lex.position();
        if (is_letter(lex.peek())) {
            command = lex.peek();
            lex.advance();
        } else if (command == 'M') {
            command = 'L';
        } else if (command == 'm') {
            command = 'l';
        }
        const bool relative = command >= 'a' && command <= 'z';
        const char upper = relative ? char(command - 'a' + 'A') : command;
        switch (upper) {
            case 'M':
                // A new M stores the open subpath before it.
                store_open();
                current = point(relative);
                start = current;
                start_pending = false;
                subpath.push_back(current);
                break;
            case 'L':
                begin_drawing();
                current = point(relative);
                subpath.push_back(current);
                break;
            case 'H': {
                begin_drawing();
                const float x = lex.number();
                current.x = relative ? current.x + x : x;
                subpath.push_back(current);
                break;
            }
            case 'V': {
                begin_drawing();
                const float y = lex.number();
                current.y = relative ? current.y + y : y;
                subpath.push_back(current);
                break;
            }
            case 'C':
            case 'S': {
                begin_drawing();
                // S reflects the last control point only when a C or S came just before; otherwise
                // the first control point is the current point. C then replaces it with its own.
                Point c1 = (previous == 'C' || previous == 'S') ? reflect(last_control, current) : current;
                if (upper == 'C') c1 = point(relative);
                const Point c2 = point(relative);
                const Point end = point(relative);
                // Points at t = 1/14 to 14/14 by repeated lerp (de Casteljau); for C0 10 10 10 10
                // 0, index 7 is t = 0.5, with y = 7.5.
                for (int i = 1; i <= 14; ++i) {
                    const float t = float(i) / 14.0f;
                    const Point a = lerp(current, c1, t), b = lerp(c1, c2, t), c = lerp(c2, end, t);
                    subpath.push_back(lerp(lerp(a, b, t), lerp(b, c, t), t));
                }
                last_control = c2;
                current = end;
                break;
            }
            case 'Q':
            case 'T': {
                begin_drawing();
                Point control = (previous == 'Q' || previous == 'T') ? reflect(last_control, current) : current;
                if (upper == 'Q') control = point(relative);
                const Point end = point(relative);
                // Ten points at t = 1/10 to 1, with the same rule for choosing the control point
                // as above.
                for (int i = 1; i <= 10; ++i) {
                    const float t = float(i) / 10.0f;
                    subpath.push_back(lerp(lerp(current, control, t), lerp(control, end, t), t));
                }
                last_control = control;
                current = end;
                break;
            }
            case 'A': {
                begin_drawing();
                const float rx = lex.number();
                const float ry = lex.number();
                const float rotation = lex.number();
                const bool large_arc = lex.flag();
                const bool sweep = lex.flag();
                const Point end = point(relative);
                add_arc(subpath, current, rx, ry, rotation, large_arc, sweep, end);
                current = end;
                break;
            }
            case 'Z':
                // A closed subpath is stored even with one point, so "M5 5Z" gives a closed dot.
                if (!subpath.empty()) out.push_back({std::move(subpath), true});
                subpath.clear();
                current = start;
                start_pending = true;
                break;
            // Any other letter ends reading after storing the open subpath.
            default: store_open(); return;
        }
        // Upper case, so a following S or T checks the command kind whether it was relative or
        // absolute.
        previous = upper;
        // A step that consumed nothing ends reading; for example "Z 3 4" repeats Z on "3", which
        // reads nothing. This guarantees the loop ends on any text.
        if (lex.position() == step_start) break;
    }
    // Stores the last open subpath, if it has two or more points.
    store_open();
}

}  // namespace slx::icon
