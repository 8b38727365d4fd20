#pragma once

#include "core/panels/text_label.h"

namespace kelbrook {

// "Nothing to show": the message centred in the theme's medium title style ("empty_state").
class EmptyState : public TextLabel {
public:
    explicit EmptyState(const QString& message, QWidget* parent = nullptr);

    void setMessage(const QString& message);
};

} // namespace kelbrook
