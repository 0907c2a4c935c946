// Outlines written in the path notation of vector drawings ("M9 18c2.43 0 ...z"), for painters that
// carry a published mark as data.
#pragma once

#include <QPainterPath>
#include <string_view>

namespace zelvo {

// The path of `outline`: move, line, horizontal, vertical, cubic (also the smooth form), elliptical
// arc without rotation, close; each absolute (upper case) or relative (lower case), with the implicit
// repetition of a command's arguments. Throws std::invalid_argument on anything else or on a
// malformed outline.
QPainterPath parseSvgPath(std::string_view outline);

}  // namespace zelvo
