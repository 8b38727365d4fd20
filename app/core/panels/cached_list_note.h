#pragma once

#include <QDateTime>
#include <QWidget>

#include <optional>

class QLabel;

namespace kelbrook {

// The line "Showing the last saved list." ("cached_list") above a list that came from the local
// cache, and beside it, once known, when that copy was saved ("cached_list_saved": "saved 14:05
// today"). The two wrap onto two lines when the width does not hold both.
class CachedListNote : public QWidget {
    Q_OBJECT

public:
    explicit CachedListNote(QWidget* parent = nullptr);

    // Shows when the copy was saved, in this computer's time zone; none hides that part.
    void setSavedAt(const std::optional<QDateTime>& saved);

    // "saved 14:05 today", "saved 14:05 yesterday", else "saved 3 Dec 2026, 14:05": saved as seen
    // from now, both in the time zone that the texts are to be read in.
    static QString savedText(const QDateTime& saved, const QDateTime& now);

private:
    QLabel* _dot;
    QLabel* _saved;
};

} // namespace kelbrook
