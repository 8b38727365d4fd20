#pragma once

#include "core/json/json_value.h"
#include "core/panels/form_page.h"
#include "core/records/shop_list.h"
#include "core/state/watch_scope.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace kelbrook {

// The local calendar date of time as "YYYY-MM-DD" (the year's digits as they are, month and day in
// two digits).
QString _isoDate(const QDateTime& time);

// The first record whose id is id; when there is none (also for no id), the first record. records
// must not be empty.
const ShopRecord& _picked(const std::optional<std::string>& id, const std::vector<ShopRecord>& records);

// What a form shows for its one or two lists: the spinner while the first (then the second) loads,
// the error of the first failing one, or both lists ready. A list that has data stays ready while it
// reloads, so that the form and what was typed stay on screen.
struct PairState {
    enum class Kind { loading, error, ready };
    Kind kind = Kind::loading;
    QString message; // the error's: the service's message, else the failure's own text
};
PairState _pair(const AsyncValue<ShopList>& first, const AsyncValue<ShopList>* second);

// The scrolling column of a form's fields, then the error line ("draft_error", when there is one)
// and the "Save draft" button ("draft_save"; "Saving" and disabled while busy).
class DraftFields : public FormPage {
    Q_OBJECT

public:
    DraftFields(std::function<void()> onSave, QWidget* parent = nullptr);
    void addField(QWidget* field);
    // The first field's control, where the focus goes when the form opens.
    QWidget* firstField() const { return _stops.empty() ? nullptr : _stops.front(); }
    // Tab through the fields in order, then to "Save draft"; called once the box is on its page.
    void orderTabs();

protected:
    // The page may have been moved into its window since: the order is set again when shown.
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* _fields;
    QPushButton* _save;
    std::vector<QWidget*> _stops; // the fields' controls that Tab stops at, in order
};

// What the three forms share: the note at the top, the body below it (spinner, error with "Retry",
// empty state, or the fields) from the lists the form watches, saving through the store, and
// closing after a successful save. The form's choices live as long as the page.
class DraftForm : public QWidget {
    Q_OBJECT

public:
    const std::optional<QString>& error() const { return _error; }
    bool isBusy() const { return _busy; }

protected:
    DraftForm(ProviderContainer& container, const QString& note, std::vector<std::string> paths, QWidget* parent);

    ProviderContainer& container() const { return _scope.container(); }
    // Runs the first render; called at the end of the subclass's constructor.
    void start() { _scope.renderNow(); }

    // The message shown instead of the fields when the lists cannot make a form.
    virtual QString emptyMessage() const = 0;
    virtual bool cannotFill(const std::vector<ShopList>& lists) const = 0;
    // Adds the form's fields (once, the first time the lists are there).
    virtual void addFields(DraftFields& fields) = 0;
    // Shows the lists and the current choices in the fields.
    virtual void showChoices(const std::vector<ShopList>& lists) = 0;
    // Works out the draft from the lists and the choices and stores it (through store()).
    virtual QCoro::Task<void> save() = 0;

    // The lists last shown (in the order of the paths).
    const std::vector<ShopList>& lists() const { return _lists; }
    // Stores the draft for the signed-in shop: busy meanwhile, the refusal as the error line, the
    // page closed after success. Nothing happens without a shop session.
    QCoro::Task<void> store(std::string kind, Json fields, std::string title);
    // Rebuilds the view from the lists and the form's state.
    void refresh() { _scope.scheduleRender(); }

private:
    void _render();
    void showBody(QWidget* body);
    QCoro::Task<void> onSave();

    std::vector<std::string> _paths;
    QVBoxLayout* _layout;
    QPointer<QWidget> _body;
    DraftFields* _fields = nullptr;
    std::vector<ShopList> _lists;
    std::optional<QString> _error;
    bool _busy = false;
    WatchScope _scope;
};

} // namespace kelbrook
