/*
 * Builds a wrapping row of three subtitle labels: the cache notice, a dot separator and a
 * saved-time label. The last two stay hidden until setSavedAt gets a valid time, which savedText
 * words relative to the current local clock.
 */
#include "core/panels/cached_list_note.h"

#include "core/panels/control_key.h"
#include "core/panels/flow_layout.h"
#include "core/panels/text_label.h"
#include "core/theme/app_theme.h"

#include <QLabel>
#include <QLocale>

namespace kelbrook {

namespace {

// The key is set only when one is given, so the dot separator gets no object name; every label
// gets the subtitle kind that the theme styles by.
QLabel* noteLabel(const QString& key, const QString& text, QWidget* parent)
{
    auto* label = new TextLabel(text, parent);
    if (!key.isEmpty())
        setControlKey(label, key, text);
    label->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    return label;
}

} // namespace

CachedListNote::CachedListNote(QWidget* parent) : QWidget(parent)
{
    auto* row = new FlowLayout(8, this);
    row->setContentsMargins(0, 4, 0, 4);
    row->addWidget(noteLabel(QStringLiteral("cached_list"), tr("Showing the last saved list."), this));
    _dot = noteLabel(QString(), QStringLiteral("·"), this);
    _dot->hide();
    row->addWidget(_dot);
    _saved = noteLabel(QStringLiteral("cached_list_saved"), QString(), this);
    _saved->hide();
    row->addWidget(_saved);
}

void CachedListNote::setSavedAt(const std::optional<QDateTime>& saved)
{
    // A missing value and an invalid time are treated alike, leaving the notice on its own.
    if (!saved || !saved->isValid()) {
        _dot->hide();
        _saved->hide();
        return;
    }
    // Both times are local, so today and yesterday follow this computer's calendar.
    const QString text = savedText(saved->toLocalTime(), QDateTime::currentDateTime());
    _saved->setText(text);
    _saved->setAccessibleName(text);
    _dot->show();
    _saved->show();
}

QString CachedListNote::savedText(const QDateTime& saved, const QDateTime& now)
{
    const QString time = saved.time().toString(QStringLiteral("HH:mm"));
    const QDate day = saved.date();
    if (day == now.date())
        return tr("saved %1 today").arg(time);
    if (day == now.date().addDays(-1))
        return tr("saved %1 yesterday").arg(time);
    // Any other day, a future one included, uses a fixed English locale with the day, abbreviated
    // month and four-digit year, whatever the system locale is.
    const QString date = QLocale(QLocale::English, QLocale::India).toString(day, QStringLiteral("d MMM yyyy"));
    return tr("saved %1, %2").arg(date, time);
}

} // namespace kelbrook
