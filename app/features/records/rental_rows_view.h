#pragma once

#include "core/records/shop_record.h"

#include <QListView>
#include <QString>

#include <vector>

class QStandardItemModel;

namespace kelbrook {

// A short list of rentals as cards: the number with the customer and the machine on the first line,
// the status and the due date ("ACTIVE · Due 18/12/2026") on the second. Each card's control key is
// the given prefix followed by the rental's id; a click, Enter or Space opens its details
// (showRecordDetails). It is as high as its cards up to maxRows of them, and scrolls beyond.
class RentalRowsView : public QListView {
    Q_OBJECT

public:
    static constexpr int maxRows = 5;

    RentalRowsView(QString keyPrefix, QWidget* parent = nullptr);

    void setRentals(std::vector<ShopRecord> rentals);
    const std::vector<ShopRecord>& rentals() const { return _rentals; }

    // The second line of a rental's card: its status and "Due " with the due date (dd/MM/yyyy), each
    // when the rental gives it.
    static QString statusAndDueLine(const ShopRecord& rental);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openRow(int row);

    QString _keyPrefix;
    QStandardItemModel* _model;
    std::vector<ShopRecord> _rentals;
};

} // namespace kelbrook
