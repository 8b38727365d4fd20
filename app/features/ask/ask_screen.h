#pragma once

#include "core/records/shop_record.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kelbrook {

class ProviderContainer;

// The assistant page ("Ask"): the tool drop-down ("ask_tool"; "equipment.search", "customers.search",
// "rentals.list"), the search field ("ask_query") and "Ask" ("ask_submit", always enabled). Each
// press asks the service's tool (POST "/ai/tools" with "tool" and, when the trimmed text is not
// empty, "q") unless the trimmed text or the tool name looks like SQL, which is refused on the spot
// with "A tool cannot run SQL." and sends nothing.
//
// Below, the outcome of the last ask to complete: its error ("error_message"), "Nothing here yet."
// ("empty_state") when it had no rows, or one row per record ("ask_row": the title, and the subtitle
// when there is one). Rows cannot be chosen. Before the first ask the area is blank; while asks are
// under way the previous outcome stays. Asks are independent: the last to finish decides, and one
// that finishes after the page has gone changes nothing.
class AskScreen : public QWidget {
    Q_OBJECT

public:
    explicit AskScreen(ProviderContainer& container, QWidget* parent = nullptr);

    static constexpr const char* sqlRefusal = "A tool cannot run SQL.";

    const std::vector<ShopRecord>& rows() const { return _rows; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // One ask with the current tool and text.
    QCoro::Task<void> _submit();
    // Rebuilds the outcome area from the error, the asked flag and the rows.
    void _render();

    ProviderContainer& _container;
    QComboBox* _tool;
    QLineEdit* _query;
    QPushButton* _button;
    QWidget* _outcome;
    QVBoxLayout* _outcomeLayout;
    std::vector<ShopRecord> _rows;
    std::optional<QString> _error;
    bool _asked = false;
    bool _focused = false;
};

} // namespace kelbrook
