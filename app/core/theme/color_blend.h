#pragma once

#include <QColor>

namespace kelbrook {

// `over` laid over `base` at the given amount (0 gives base, 1 gives over), as an opaque colour: the
// tint of a pressed or hovered card.
inline QColor blendColor(const QColor& base, const QColor& over, double amount)
{
    return QColor::fromRgbF(base.redF() + (over.redF() - base.redF()) * amount,
                            base.greenF() + (over.greenF() - base.greenF()) * amount,
                            base.blueF() + (over.blueF() - base.blueF()) * amount);
}

} // namespace kelbrook
