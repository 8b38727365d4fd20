#pragma once

#include "core/panels/text_label.h"

namespace kelbrook {

// The line "Nothing here yet." in the plain text style ("empty_state"), for lists built by hand.
class EmptyLine : public TextLabel {
    Q_OBJECT

public:
    explicit EmptyLine(QWidget* parent = nullptr);
};

} // namespace kelbrook
