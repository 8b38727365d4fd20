#include "core/panels/cached_list_note.h"

#include "core/panels/control_key.h"
#include "core/theme/app_theme.h"

namespace kelbrook {

CachedListNote::CachedListNote(QWidget* parent) : QLabel(tr("Showing the last saved list."), parent)
{
    setControlKey(this, QStringLiteral("cached_list"), text());
    setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    setWordWrap(true);
    setContentsMargins(0, 4, 0, 4);
}

} // namespace kelbrook
