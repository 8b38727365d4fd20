#pragma once

#include <QString>

#include <string_view>

namespace kelbrook {

// A UTF-8 text as a QString, at the edge between the core's texts and the widgets. Bytes that are
// not valid UTF-8 become U+FFFD, as QString::fromUtf8 makes them; an embedded NUL byte stays.
QString toQString(std::string_view utf8);

} // namespace kelbrook
