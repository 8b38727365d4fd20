/*
 * Wraps QString::fromUtf8 and passes the explicit size, since a string_view need not end in NUL.
 */
#include "core/text/qt_text.h"

namespace kelbrook {

QString toQString(std::string_view utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

} // namespace kelbrook
