/*
 * A centred, wrapping message label in a 16-pixel medium font that takes no more height than its
 * text.
 */
#include "core/panels/empty_state.h"

#include "core/panels/control_key.h"

namespace kelbrook {

EmptyState::EmptyState(const QString& message, QWidget* parent) : TextLabel(parent)
{
    // No accessible name is passed here; setMessage keeps the name equal to the shown text.
    setControlKey(this, QStringLiteral("empty_state"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setMargin(24);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    QFont titleMedium = font();
    titleMedium.setPixelSize(16);
    titleMedium.setWeight(QFont::Medium);
    setFont(titleMedium);
    setMessage(message);
}

void EmptyState::setMessage(const QString& message)
{
    setText(message);
    setAccessibleName(message);
}

} // namespace kelbrook
