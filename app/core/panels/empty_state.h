#pragma once

#include <QLabel>

namespace kelbrook {

// "Nothing to show": the message centred in the theme's medium title style ("empty_state").
class EmptyState : public QLabel {
public:
    explicit EmptyState(const QString& message, QWidget* parent = nullptr);

    void setMessage(const QString& message);
};

} // namespace kelbrook
