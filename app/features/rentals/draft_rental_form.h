/*
 * Declares the rental draft screen, with the picks and texts it keeps across field rebuilds and
 * the widgets that show them.
 */
#pragma once

#include "features/rentals/draft_form.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class QLineEdit;

namespace kelbrook {

class RecordMenu;
class TextMenu;

// "Draft rental": customer, machine, "Starts" and "Ends".
class DraftRentalScreen : public DraftForm {
    Q_OBJECT

public:
    explicit DraftRentalScreen(ProviderContainer& container, QWidget* parent = nullptr);

protected:
    QString emptyMessage() const override;
    bool cannotFill(const std::vector<ShopList>& lists) const override;
    void addFields(DraftFields& fields) override;
    void showChoices(const std::vector<ShopList>& lists) override;
    QCoro::Task<void> save() override;

private:
    // save reads these texts, not the line edits; the edits only copy into them as the user types.
    QString _startsText;
    QString _endsText;
    std::optional<std::string> _customerId;
    std::optional<std::string> _equipmentId;
    RecordMenu* _customer = nullptr;
    RecordMenu* _equipment = nullptr;
    QLineEdit* _starts = nullptr;
    QLineEdit* _ends = nullptr;
};

} // namespace kelbrook
