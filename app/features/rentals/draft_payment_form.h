/*
 * Declares the payment draft screen: the DraftForm hooks it overrides, the picks it keeps between
 * refreshes, and the menus that show them.
 */
#pragma once

#include "features/rentals/draft_form.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace kelbrook {

class RecordMenu;
class TextMenu;

// "Draft payment": the rental, what the payment is for, and how it is paid.
class DraftPaymentScreen : public DraftForm {
    Q_OBJECT

public:
    explicit DraftPaymentScreen(ProviderContainer& container, QWidget* parent = nullptr);

protected:
    QString emptyMessage() const override;
    bool cannotFill(const std::vector<ShopList>& lists) const override;
    void addFields(DraftFields& fields) override;
    void showChoices(const std::vector<ShopList>& lists) override;
    QCoro::Task<void> save() override;

private:
    // Empty until the user picks a rental; showChoices and save pass it to _picked as it is.
    std::optional<std::string> _rentalId;
    std::string _purpose = "RENTAL";
    std::string _method = "UPI";
    RecordMenu* _rental = nullptr;
    TextMenu* _purposeMenu = nullptr;
    TextMenu* _methodMenu = nullptr;
};

} // namespace kelbrook
