/*
 * Turns outline text in SVG path notation into a QPainterPath, for the commands M, L, H, V, C, S,
 * A and Z in absolute (upper case) or relative (lower case) form. parseSvgPath() takes a command
 * from the Reader, then consumes sets of numbers for as long as another number follows. It tracks
 * the pen position itself and hands arcs to arcTo(), which converts them to the form Qt draws.
 * Text that cannot be read throws std::invalid_argument, so a caller gets the complete path or
 * none.
 */
#include "app/shell/ui/painters/svg_path.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace zelvo {

namespace {

// A cursor over text it does not own. Even the questions atEnd() and atNumber() move it, past
// separators.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    void skipSeparators() {
        while (pos_ < text_.size() && (std::isspace(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == ','))
            ++pos_;
    }
    bool atEnd() {
        skipSeparators();
        return pos_ >= text_.size();
    }
    // Looks at one character only: a lone "-" counts as a number here and makes number() throw
    // afterwards.
    bool atNumber() {
        skipSeparators();
        if (pos_ >= text_.size()) return false;
        const char c = text_[pos_];
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
    }
    // Call only after atEnd() has returned false, since the character is read without a bounds
    // check. Any letter passes; the parser's switch rejects unknown ones.
    char command() {
        skipSeparators();
        const char c = text_[pos_];
        if (!std::isalpha(static_cast<unsigned char>(c))) fail("a command");
        ++pos_;
        return c;
    }
    // Finds the end of the number by hand, because numbers may touch: "0-.639" is 0 and -.639, and
    // "1.5.5" is 1.5 and .5, as a second dot starts a new number.
    double number() {
        skipSeparators();
        const std::size_t start = pos_;
        if (pos_ < text_.size() && (text_[pos_] == '-' || text_[pos_] == '+')) ++pos_;
        bool digits = false;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_, digits = true;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_, digits = true;
        }
        if (!digits) fail("a number");
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            std::size_t exp = pos_ + 1;
            if (exp < text_.size() && (text_[exp] == '-' || text_[exp] == '+')) ++exp;
            // An "e" without digits after it is not consumed and is left to be read as the next
            // command.
            if (exp < text_.size() && std::isdigit(static_cast<unsigned char>(text_[exp]))) {
                pos_ = exp;
                while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_]))) ++pos_;
            }
        }
        // std::from_chars does not take a leading '+'.
        const std::size_t from = text_[start] == '+' ? start + 1 : start;
        double value = 0;
        const auto result = std::from_chars(text_.data() + from, text_.data() + pos_, value);
        // Well-formed digits can still fail here, when the value is out of range for a double,
        // such as 1e999.
        if (result.ec != std::errc() || result.ptr != text_.data() + pos_) fail("a number");
        return value;
    }
    // An arc's flag is one character, "0" or "1", which may run into the next number.
    bool flag() {
        skipSeparators();
        if (pos_ >= text_.size() || (text_[pos_] != '0' && text_[pos_] != '1')) fail("an arc flag");
        // In "011" two calls take 0 and 1 and leave 1 for number(), which would have read all
        // three digits as one value.
        return text_[pos_++] == '1';
    }
    // The offset is where reading stopped, which can lie past the start of the offending text: an
    // unsupported letter at 0 is reported at 1.
    [[noreturn]] void fail(const char* expected) const {
        throw std::invalid_argument("outline: expected " + std::string(expected) + " at offset " + std::to_string(pos_));
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

constexpr double kDegrees = 180.0 / std::numbers::pi;

// An elliptical arc (axes along x and y) from `from` to `to`, given as in the
// notation: radii, the large-arc and sweep flags. Converted to its centre, start angle and sweep.
void arcTo(QPainterPath& path, const QPointF& from, double rx, double ry, bool largeArc, bool sweep,
           const QPointF& to) {
    rx = std::abs(rx);
    ry = std::abs(ry);
    // Coinciding ends draw nothing; going on would divide zero by zero below.
    if (from == to) return;
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    // Half the chord, seen from its midpoint: the start is (x1, y1) and the end (-x1, -y1).
    const double x1 = (from.x() - to.x()) / 2;
    const double y1 = (from.y() - to.y()) / 2;
    // Radii too small to reach the end point grow just enough.
    const double lambda = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
    // With both radii 1 and ends 4 apart on a horizontal line, lambda is 4 and the radii double to
    // 2, exactly half the chord.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    // Two ellipses pass through both ends, and the sign picks one. From (1,0) to (0,1) with radius
    // 1 and sweep set, the small arc gets the centre (0,0) and the large one (1,1). The max()
    // absorbs a slightly negative rounding result after the radii have grown.
    const double root = std::sqrt(std::max(0.0, numerator / denominator)) * (largeArc == sweep ? -1 : 1);
    const double cx1 = root * rx * y1 / ry;
    const double cy1 = -root * ry * x1 / rx;
    const QPointF centre(cx1 + (from.x() + to.x()) / 2, cy1 + (from.y() + to.y()) / 2);
    const double start = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
    const double end = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx);
    double delta = end - start;
    // One full turn is enough to correct the direction: from 170 to -170 degrees with sweep set,
    // -340 becomes 20.
    if (sweep && delta < 0) delta += 2 * std::numbers::pi;
    if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
    // The notation's angles turn with y pointing down; the path's turn counter-clockwise on screen.
    path.arcTo(QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry), -start * kDegrees, -delta * kDegrees);
    // The path finds the arc's end by an approximation; end exactly where asked, so that the relative
    // commands after it do not drift.
    path.lineTo(to);
}

}  // namespace

QPainterPath parseSvgPath(std::string_view outline) {
    Reader in(outline);
    QPainterPath path;
    QPointF current;      // where the pen is, exactly (the path's own idea of it drifts after arcs)
    QPointF subpathStart;  // where a close returns
    QPointF lastControl;   // second control point of the last cubic
    bool lastWasCubic = false;
    while (!in.atEnd()) {
        const char command = in.command();
        const bool relative = std::islower(static_cast<unsigned char>(command));
        const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
        // Takes no numbers. The pen returns to the subpath's start, from which a relative command
        // that follows is measured.
        if (kind == 'Z') {
            path.closeSubpath();
            current = subpathStart;
            lastWasCubic = false;
            continue;
        }
        bool first = true;
        do {
            // Fixed for the whole set, so both control points and the end of a relative curve are
            // measured from where the curve starts, not from one another.
            const QPointF origin = relative ? current : QPointF();
            const auto point = [&] {
                // Separate statements guarantee that x is read before y; as arguments of one call
                // their order would be unspecified.
                const double x = in.number();
                const double y = in.number();
                return origin + QPointF(x, y);
            };
            bool cubic = false;
            switch (kind) {
            case 'M': {
                const QPointF to = point();
                if (first) {
                    path.moveTo(to);
                    // Left alone by further pairs: after "M1 2 3 4" a close goes back to (1,2).
                    subpathStart = to;
                } else {
                    path.lineTo(to);  // further pairs after a move are lines
                }
                current = to;
                break;
            }
            case 'L':
                current = point();
                path.lineTo(current);
                break;
            case 'H': {
                const double x = in.number();
                current.setX(relative ? current.x() + x : x);
                path.lineTo(current);
                break;
            }
            case 'V': {
                const double y = in.number();
                current.setY(relative ? current.y() + y : y);
                path.lineTo(current);
                break;
            }
            case 'C': {
                const QPointF c1 = point();
                const QPointF c2 = point();
                const QPointF to = point();
                path.cubicTo(c1, c2, to);
                current = to;
                lastControl = c2;
                cubic = true;
                break;
            }
            case 'S': {
                // Mirrors the previous control point about the pen for a smooth join: pen (10,10)
                // and control (8,7) give (12,13).
                const QPointF c1 = lastWasCubic ? 2 * current - lastControl : current;
                const QPointF c2 = point();
                const QPointF to = point();
                path.cubicTo(c1, c2, to);
                current = to;
                lastControl = c2;
                cubic = true;
                break;
            }
            case 'A': {
                const double rx = in.number();
                const double ry = in.number();
                // arcTo() handles only axes along x and y, so a rotated ellipse is refused rather
                // than drawn wrongly.
                if (in.number() != 0) in.fail("an arc without rotation");
                const bool largeArc = in.flag();
                const bool sweep = in.flag();
                const QPointF to = point();
                arcTo(path, current, rx, ry, largeArc, sweep, to);
                current = to;
                break;
            }
            default:
                in.fail("a supported command");
            }
            // Updated after each set, so a repeated S set mirrors the control point of the set
            // just before it.
            lastWasCubic = cubic;
            first = false;
        } while (in.atNumber());
    }
    return path;
}

}  // namespace zelvo
