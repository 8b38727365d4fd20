#include "features/records/record_list_panel.h"

#include "core/panels/async_panel.h"
#include "core/panels/cached_list_note.h"
#include "features/records/record_card_delegate.h"
#include "features/records/record_list_view.h"

#include <QApplication>
#include <QDateTime>
#include <QTimer>
#include <QVBoxLayout>

namespace kelbrook {

namespace {

// The content of a shown list: the cached-list note when the list came from the saved copy, then the
// cards filling the rest. Given the content it replaces (the same list loaded again), the filter
// typed there is typed here too.
QWidget* makeRecordListContent(std::shared_ptr<const ShopList> list, const QWidget* replaced = nullptr)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (list->fromCache) {
        auto* note = new CachedListNote(content);
        if (list->savedAtSeconds)
            note->setSavedAt(QDateTime::fromSecsSinceEpoch(*list->savedAtSeconds));
        column->addWidget(note);
    }
    // The cards share the list's records with the state that holds them.
    std::shared_ptr<const std::vector<ShopRecord>> records(list, &list->records);
    auto* view = new RecordListView(std::move(records), content);
    column->addWidget(view, 1);
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    const RecordListView* earlier = replaced ? replaced->findChild<const RecordListView*>() : nullptr;
    if (earlier && earlier->isFilterShown()) {
        const QWidget* focus = QApplication::focusWidget();
        view->restoreFilter(earlier->filterText(), focus && earlier->isAncestorOf(focus));
    }
    return content;
}

// Puts the focus on the list inside content (when there is one) unless the focus is already somewhere
// inside page: a page's list takes the focus when it appears, never from a control the user is on.
void focusListWhenShown(QWidget* page, QWidget* content)
{
    QPointer<QWidget> guardedPage(page);
    QPointer<QWidget> guardedContent(content);
    // After the panel has put the content in place and shown it.
    QTimer::singleShot(0, page, [guardedPage, guardedContent] {
        if (!guardedPage || !guardedContent || !guardedContent->isVisible())
            return;
        QWidget* focus = QApplication::focusWidget();
        if (focus && guardedPage->isAncestorOf(focus))
            return;
        if (auto* list = guardedContent->findChild<RecordListView*>())
            list->setFocus(Qt::OtherFocusReason);
    });
}

} // namespace

RecordListPanel::RecordListPanel(QWidget* page, QWidget* parent)
    : QWidget(parent), _page(page),
      _panel(new AsyncPanel<ShopList>(
          AsyncValue<ShopList>::loading(), [](const ShopList& list) { return list.records.empty(); },
          [this](std::shared_ptr<const ShopList> list) { return makeContent(std::move(list)); }, this))
{
    connect(_panel, &AsyncPanelBase::retryRequested, this, &RecordListPanel::retryRequested);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_panel);
    // While the list is asked for, not in the way of its first cards.
    RecordCardDelegate::loadFonts(font());
}

void RecordListPanel::setList(AsyncValue<ShopList> value, std::shared_ptr<const ShopList> firstRows)
{
    if (!value.showsSpinner())
        firstRows = nullptr; // a refresh keeps the earlier list or error instead
    if (firstRows)
        showFirstRows(firstRows);
    // The panel's content may take over the view of the first rows.
    _panel->setValue(std::move(value));
    if (!firstRows)
        showFirstRows(nullptr);
}

bool RecordListPanel::showsCards() const { return _firstRowsShown || _panel->mode() == AsyncPanelBase::Mode::content; }

void RecordListPanel::showFirstRows(std::shared_ptr<const ShopList> rows)
{
    if (rows == _firstRowsShown)
        return;
    auto* shownView = _firstRowsContent ? _firstRowsContent->findChild<RecordListView*>() : nullptr;
    if (rows && shownView) {
        // Other first rows (of a newer load) go into the view already shown.
        _firstRowsShown = std::move(rows);
        shownView->setRecords(
            std::shared_ptr<const std::vector<ShopRecord>>(_firstRowsShown, &_firstRowsShown->records));
        return;
    }
    delete _firstRowsContent.data();
    _firstRowsShown = std::move(rows);
    if (!_firstRowsShown)
        return;
    // The panel keeps its spinner above the first rows until the whole list is in.
    QWidget* content = makeRecordListContent(_firstRowsShown);
    _firstRowsContent = content;
    static_cast<QVBoxLayout*>(layout())->addWidget(content, 1);
    focusListWhenShown(_page, content);
}

QWidget* RecordListPanel::makeContent(std::shared_ptr<const ShopList> list)
{
    auto* view = _firstRowsContent ? _firstRowsContent->findChild<RecordListView*>() : nullptr;
    if (view && !list->fromCache) {
        // The view of the first rows takes the whole list: it keeps its place and its focus.
        QWidget* content = _firstRowsContent.data();
        _firstRowsContent = nullptr;
        _firstRowsShown = nullptr;
        view->setRecords(std::shared_ptr<const std::vector<ShopRecord>>(list, &list->records));
        if (view->hasFocus()) {
            // Moving into the panel takes the focus away for a moment; it comes back once shown.
            QPointer<RecordListView> guarded(view);
            QTimer::singleShot(0, view, [guarded] {
                if (guarded && guarded->isVisible())
                    guarded->setFocus(Qt::OtherFocusReason);
            });
        }
        return content;
    }
    QWidget* content = makeRecordListContent(std::move(list), _panel->content());
    focusListWhenShown(_page, content);
    return content;
}

} // namespace kelbrook
