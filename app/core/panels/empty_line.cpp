/*
 * A wrapping, translated line whose key is "empty_state" and whose accessible name is its own
 * text.
 */
#include "core/panels/empty_line.h"

#include "core/panels/control_key.h"

namespace kelbrook {

EmptyLine::EmptyLine(QWidget* parent) : TextLabel(tr("Nothing here yet."), parent)
{
    setControlKey(this, QStringLiteral("empty_state"), text());
    setWordWrap(true);
}

} // namespace kelbrook
