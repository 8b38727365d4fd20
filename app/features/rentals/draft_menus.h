#pragma once

#include "core/records/shop_record.h"

#include <QWidget>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QComboBox;
class QLineEdit;

namespace kelbrook {

// A labelled drop-down of records ("draft_customer", ...): each item's text is the record's title and it
// stands for its id. Choosing an item signals chosen with the id. A menu of rentals also names each
// rental's customer, mobile and machine: on a quieter second line of the open list (partiesRole), and
// with the title as the item's and the box's tooltip.
class RecordMenu : public QWidget {
    Q_OBJECT

public:
    // An item's customer, mobile and machine (QString; rentals only).
    static constexpr int partiesRole = Qt::UserRole + 0x4C1;

    RecordMenu(const QString& key, const QString& label, QWidget* parent = nullptr);
    // Offers records (rebuilt only when they changed) with selectedId shown as chosen.
    void setRecords(const std::vector<ShopRecord>& records, std::string_view selectedId);
    QComboBox* box() const { return _box; }
    // Items name the rental's customer, mobile and machine too (set before the first records).
    void setShowsRentalParties(bool shows) { _showsParties = shows; }

signals:
    // The user chose the record with the id.
    void chosen(const std::string& id);

private:
    void _showCurrentToolTip();

    QComboBox* _box;
    struct Offered {
        std::string id, title, parties;
        bool operator==(const Offered&) const = default;
    };
    std::vector<Offered> _offered;
    bool _showsParties = false;
};

// A labelled drop-down of fixed texts, each its own value and label; choosing one signals chosen.
class TextMenu : public QWidget {
    Q_OBJECT

public:
    TextMenu(const QString& key, const QString& label, const std::vector<std::string>& options,
             QWidget* parent = nullptr);
    void setSelected(const std::string& option);
    QComboBox* box() const { return _box; }

signals:
    // The user chose the option.
    void chosen(const std::string& option);

private:
    QComboBox* _box;
};

// A labelled one-line text field ("draft_starts", "draft_ends").
QWidget* labelledTextField(const QString& key, const QString& label, QLineEdit* field, QWidget* parent);

} // namespace kelbrook
