#pragma once

#include <QWidget>

namespace kelbrook {

class ProviderContainer;

// The page of the more destination: one card per member of moreDestinations, in order ("more_" +
// name), each with the destination's icon, label and a chevron; choosing a card selects that
// destination. Keyboard: Up and Down move between the cards, Enter or Space chooses one.
class MoreScreen : public QWidget {
    Q_OBJECT

public:
    explicit MoreScreen(ProviderContainer& container, QWidget* parent = nullptr);
};

} // namespace kelbrook
