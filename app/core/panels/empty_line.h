#pragma once

#include <QLabel>

namespace kelbrook {

// The line "Nothing here yet." in the plain text style ("empty_state"), for lists built by hand.
class EmptyLine : public QLabel {
    Q_OBJECT

public:
    explicit EmptyLine(QWidget* parent = nullptr);
};

} // namespace kelbrook
