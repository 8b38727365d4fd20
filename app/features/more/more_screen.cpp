/*
 * Fills a scrolling column with one card per entry of moreDestinations, in their order, inside a
 * page frame titled "More". A click on a card sets the destination provider's state to that card's
 * destination.
 */
#include "features/more/more_screen.h"

#include "core/navigation/shop_destination.h"
#include "core/panels/card_button.h"
#include "core/panels/page_frame.h"
#include "core/text/qt_text.h"
#include "core/theme/app_theme.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelbrook {

MoreScreen::MoreScreen(ProviderContainer& container, QWidget* parent) : QWidget(parent)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // makeScrollingColumn returns the scroll area, the column widget inside it, and the column's
    // layout.
    const auto [scroll, list, layout] = makeScrollingColumn();
    scroll->setFocusPolicy(Qt::NoFocus); // not a Tab stop: the focused control scrolls into view
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->setContentsMargins(0, 0, 0, 24);
    layout->setSpacing(8);
    for (ShopDestination destination : moreDestinations) {
        // The destination's icon, its label and a chevron at the right.
        auto* card = new CardButton(toQString(destination.label()), list);
        card->setObjectName(QStringLiteral("more_") + toQString(destination.name()));
        card->setLeadingIcon(toQString(destination.icon()));
        card->setChevron(true);
        card->setCardHeight(64);
        // Each card captures its own destination by value. The container is captured by reference,
        // so it must outlive this screen.
        connect(card, &QAbstractButton::clicked, this,
                [&container, destination] { container.notifier(destinationProvider).setState(destination); });
        layout->addWidget(card);
    }
    // The trailing stretch keeps the cards at the top when they do not fill the height.
    layout->addStretch(1);
    outer->addWidget(new PageFrame(tr("More"), scroll, this));
}

} // namespace kelbrook
