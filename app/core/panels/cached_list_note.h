#pragma once

#include <QLabel>

namespace kelbrook {

// The line "Showing the last saved list." ("cached_list") above a list that came from the local cache.
class CachedListNote : public QLabel {
    Q_OBJECT

public:
    explicit CachedListNote(QWidget* parent = nullptr);
};

} // namespace kelbrook
