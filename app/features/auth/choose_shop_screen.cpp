/*
 * Builds the shop choice: a fixed-height title bar above a scrolling page whose centred column
 * holds an intro line, one card per company of the login, and a button to use another account. A
 * card's click passes that company's id to the gate controller's chooseCompany, and the last
 * button runs signOutFromScreen. Tab goes through the cards top to bottom and ends on that button.
 * The first card takes the focus the first time the screen is shown.
 */
#include "features/auth/choose_shop_screen.h"

#include "core/panels/card_button.h"
#include "core/panels/control_key.h"
#include "core/panels/text_label.h"
#include "core/session/gate_controller.h"
#include "core/theme/app_theme.h"
#include "features/auth/sign_out.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

// The widest the title and the cards' column grow; both share this cap so that the title lines up
// above the cards.
constexpr int columnWidth = 560;

} // namespace

ChooseShopScreen::ChooseShopScreen(ProviderContainer& container, ShopLogin login, QWidget* parent)
    : QWidget(parent), _container(container), _login(std::move(login))
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* titleBar = new QWidget(this);
    titleBar->setProperty(AppTheme::kKind, QStringLiteral("titleBar"));
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setFixedHeight(64);
    auto* titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(24, 0, 24, 0);
    auto* title = new TextLabel(tr("Choose a shop"), titleBar);
    title->setObjectName(QStringLiteral("choose_shop_title"));
    title->setProperty(AppTheme::kKind, QStringLiteral("title"));
    title->setMaximumWidth(columnWidth);
    // Centred as the cards' column below is, so that the title stands above the cards.
    titleLayout->addStretch(1);
    // With stretch factors 1, 100 and 1 the title takes almost all the width up to its cap, and
    // the rest is split evenly; for example, 1000 wide less 48 of margins leaves 952, so the title
    // gets 560 and each stretch 196.
    titleLayout->addWidget(title, 100);
    titleLayout->addStretch(1);
    outer->addWidget(titleBar);

    auto* scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // the cards take the focus, not the area around them
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll, 1);
    auto* page = new QWidget;
    scroll->setWidget(page);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(24, 8, 24, 24);

    auto* column = new QWidget(page);
    column->setMaximumWidth(columnWidth);
    // Maximum vertically keeps the column as tall as its contents, so the page's trailing stretch
    // takes the spare height and the cards stay at the top.
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto* line = new TextLabel(tr("This account belongs to more than one shop."), column);
    line->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    line->setWordWrap(true);
    layout->addWidget(line);
    layout->addSpacing(4);

    QWidget* previous = nullptr;
    for (const ShopCompany& company : _login.companies) {
        // The shop's name and a chevron at the right; the whole card is one button.
        auto* card = new CardButton(QString::fromStdString(company.name), column);
        card->setChevron(true);
        // At least 64 high, and 40 taller than a line of the card's font; a 30-pixel line gives
        // 70.
        card->setCardHeight(qMax(64, card->fontMetrics().height() + 40));
        card->setObjectName(QStringLiteral("shop_") + QString::fromStdString(company.id));
        // The id is copied into the click handler, so the handler keeps its own string rather than
        // a reference to the loop's company.
        const std::string id = company.id;
        connect(card, &QAbstractButton::clicked, this,
                [this, id] { _container.notifier(gateProvider).chooseCompany(id); });
        layout->addWidget(card);
        // Each card follows the one before it in Tab order; the first card is kept for the initial
        // focus, and with no companies _firstCard stays null and no focus is set.
        if (previous)
            setTabOrder(previous, card);
        else
            _firstCard = card;
        previous = card;
    }

    auto* other = new QPushButton(tr("Use a different account"), column);
    other->setProperty(AppTheme::kKind, QStringLiteral("text"));
    setControlKey(other, QStringLiteral("use_different_account"), other->text());
    connect(other, &QPushButton::clicked, this, [this] { signOutFromScreen(_container); });
    layout->addSpacing(4);
    layout->addWidget(other, 0, Qt::AlignLeft);
    // Only when there is at least one card is the button chained after the last one.
    if (previous)
        setTabOrder(previous, other);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(column, 100);
    row->addStretch(1);
    pageLayout->addLayout(row);
    pageLayout->addStretch(1);
}

void ChooseShopScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // _focused limits this to the first show, so showing the screen again leaves the focus where
    // it was.
    if (!_focused && _firstCard) {
        _focused = true;
        _firstCard->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace kelbrook
