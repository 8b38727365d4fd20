#pragma once

#include "core/api/shop_session.h"

#include <QWidget>

namespace kelbrook {

class ProviderContainer;

// The shop choice, shown while an account that belongs to several shops has to pick one: one card
// per company of the login, in the login's order ("shop_" followed by the company's id; a click,
// Enter or Space chooses it), and "Use a different account" ("use_different_account"), which signs
// out. The screen only calls GateController; the root follows the gate.
class ChooseShopScreen : public QWidget {
    Q_OBJECT

public:
    ChooseShopScreen(ProviderContainer& container, ShopLogin login, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    ProviderContainer& _container;
    ShopLogin _login;
    QWidget* _firstCard = nullptr;
    bool _focused = false;
};

} // namespace kelbrook
