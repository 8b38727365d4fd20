/*
 * Declares the return draft screen: its DraftForm overrides, the rental id and condition it keeps,
 * and the two menus that show them.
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

// "Draft return": the rental and the machine's condition.
class DraftReturnScreen : public DraftForm {
    Q_OBJECT

public:
    explicit DraftReturnScreen(ProviderContainer& container, QWidget* parent = nullptr);

protected:
    QString emptyMessage() const override;
    bool cannotFill(const std::vector<ShopList>& lists) const override;
    void addFields(DraftFields& fields) override;
    void showChoices(const std::vector<ShopList>& lists) override;
    QCoro::Task<void> save() override;

private:
    // Empty until the user picks a rental; _picked gets it as it is.
    std::optional<std::string> _rentalId;
    std::string _condition = "GOOD";
    RecordMenu* _rental = nullptr;
    TextMenu* _conditionMenu = nullptr;
};

} // namespace kelbrook
