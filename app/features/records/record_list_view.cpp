/*
 * Shows records as delegate-drawn cards over a RecordListModel, with a filter field laid in the
 * top viewport margin and a "No match." label under it. The field's text feeds the model's filter.
 * The model's filtered signal then moves the current card and shows or hides the label. Around
 * each model reset a list to pick from saves and restores its current record's id. Each reset or
 * insert also calls prepareFirstScreen, which does its work once. Clicks and Enter or Space go
 * through openRow, which either signals recordChosen or opens the details sheet. Esc is claimed by
 * the view while the filter is shown.
 */
#include "features/records/record_list_view.h"

#include "core/panels/control_key.h"
#include "core/panels/text_label.h"
#include "detail/record_list_model.h"
#include "features/records/record_card_delegate.h"
#include "features/records/record_details.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

namespace kelbrook {

namespace {

constexpr int filterHeight = 48;
constexpr int filterGap = 8;

// Matches both key presses and shortcut overrides, so the view can claim Esc before a window
// shortcut takes it; Esc with any modifier does not match.
bool isEscape(QEvent* event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    return key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
}

} // namespace

// Moves the records into a shared vector of their own and goes on as the shared-records
// constructor.
RecordListView::RecordListView(std::vector<ShopRecord> records, QWidget* parent)
    : RecordListView(std::make_shared<const std::vector<ShopRecord>>(std::move(records)), parent)
{}

RecordListView::RecordListView(std::shared_ptr<const std::vector<ShopRecord>> records, QWidget* parent)
    : QListView(parent), _model(new RecordListModel(this)), _filter(new QLineEdit(this)),
      _noMatch(new TextLabel(tr("No match."), this))
{
    setObjectName(QStringLiteral("records"));
    setAccessibleName(tr("Records"));
    setItemDelegate(new RecordCardDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFocusPolicy(Qt::StrongFocus);
    // Rows are laid out in batches, so a long list shows its first screen at once.
    setLayoutMode(QListView::Batched);
    // Lays out 256 rows per batch.
    setBatchSize(256);
    // Each arrow step on the scroll bar moves 24 px, since scrolling is per pixel.
    verticalScrollBar()->setSingleStep(24);
    // The model has its records before the view is attached to it.
    _model->setRecords(std::move(records));
    setModel(_model);

    setControlKey(_filter, QStringLiteral("record_filter"), tr("Filter"));
    _filter->setPlaceholderText(tr("Filter"));
    _filter->hide();
    _filter->installEventFilter(this);
    connect(_filter, &QLineEdit::textChanged, _model, &RecordListModel::setFilter);
    _noMatch->setObjectName(QStringLiteral("record_no_match"));
    _noMatch->setAccessibleName(_noMatch->text());
    _noMatch->setAlignment(Qt::AlignCenter);
    _noMatch->hide();
    // A details list puts its first row current after each filter change. The label needs no rows,
    // a non-empty filter and a shown field, so filtering through setFilterText, with the field
    // hidden, never shows it.
    connect(_model, &RecordListModel::filtered, this, [this] {
        if (_opensDetails && _model->rowCount() > 0)
            setCurrentIndex(_model->index(0, 0));
        _noMatch->setVisible(_model->rowCount() == 0 && !_model->filter().isEmpty() && !_filter->isHidden());
        emit filtered();
    });
    connect(_model, &QAbstractItemModel::modelAboutToBeReset, this, &RecordListView::keepCurrent);
    connect(_model, &QAbstractItemModel::modelReset, this, &RecordListView::restoreCurrent);
    connect(_model, &QAbstractItemModel::modelReset, this, &RecordListView::prepareFirstScreen);
    connect(_model, &QAbstractItemModel::rowsInserted, this, &RecordListView::prepareFirstScreen);
    // Rows given to the constructor are measured at once; an empty list waits for the first reset
    // or insert that brings rows.
    prepareFirstScreen();

    // A window shortcut, so Ctrl+F works anywhere in this view's window while it is enabled.
    _find = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WindowShortcut);
    connect(_find, &QShortcut::activated, this, &RecordListView::showFilter);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) { openRow(index.row()); });
}

void RecordListView::setKeyPrefix(const QString& prefix) { _model->setKeyPrefix(prefix); }

void RecordListView::setOpensDetails(bool opens) { _opensDetails = opens; }

void RecordListView::setPickedId(std::optional<std::string> id) { _model->setPickedId(std::move(id)); }

void RecordListView::setFilterText(const QString& text) { _model->setFilter(text); }

void RecordListView::setFindShortcutEnabled(bool enabled) { _find->setEnabled(enabled); }

int RecordListView::rowOfId(std::string_view id) const { return _model->rowOfId(id); }

void RecordListView::setCurrentId(std::string_view id)
{
    // An id not shown gives -1 and leaves the current card as it was.
    const int row = _model->rowOfId(id);
    if (row >= 0)
        setCurrentIndex(_model->index(row, 0));
}

std::optional<std::string> RecordListView::currentId() const
{
    const QModelIndex current = currentIndex();
    // The row check keeps a current index that outlasted a shrinking model from reading past the
    // rows.
    if (!current.isValid() || current.row() >= _model->rowCount())
        return std::nullopt;
    return std::string(_model->recordAt(current.row()).id());
}

int RecordListView::shownCount() const { return _model->rowCount(); }

void RecordListView::keepCurrent()
{
    // Only a list to pick from remembers its current record; a details list puts its first row
    // current on filtering instead.
    if (!_opensDetails)
        _currentBeforeReset = currentId();
}

void RecordListView::restoreCurrent()
{
    // A list to pick from keeps its current card on the same record, else on the first.
    if (_opensDetails)
        return;
    // When the saved id is no longer among the rows, or none was saved, the first row becomes
    // current.
    const int row = _currentBeforeReset ? _model->rowOfId(*_currentBeforeReset) : -1;
    _currentBeforeReset.reset();
    if (row >= 0)
        setCurrentIndex(_model->index(row, 0));
    else if (_model->rowCount() > 0)
        setCurrentIndex(_model->index(0, 0));
}

void RecordListView::prepareFirstScreen()
{
    // Runs once per view, and not for an empty model.
    if (_firstScreenPrepared || _model->rowCount() == 0)
        return;
    _firstScreenPrepared = true;
    // The view is not laid out yet: as many rows as the tallest screen could show, at the widest.
    const QScreen* shownOn = screen();
    // Before the view is shown it may have no screen, and 1920 by 1080 is then assumed.
    const QSize room = shownOn ? shownOn->availableSize() : QSize(1920, 1080);
    const auto* delegate = static_cast<const RecordCardDelegate*>(itemDelegate());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Stops once the rows fill the screen's height. On a 1040 px screen with 80 px rows, rows at 0
    // to 960 are measured, 13 in all.
    for (int row = 0, top = 0; row < _model->rowCount() && top < room.height(); ++row) {
        const QModelIndex index = _model->index(row, 0);
        option.rect = QRect(0, top, room.width(), delegate->sizeHint(option, index).height());
        delegate->prepareTexts(option, index);
        top += option.rect.height();
    }
}

void RecordListView::setRecords(std::vector<ShopRecord> records)
{
    _model->setRecords(std::make_shared<const std::vector<ShopRecord>>(std::move(records)));
}

void RecordListView::setRecords(std::shared_ptr<const std::vector<ShopRecord>> records)
{
    _model->setRecords(std::move(records));
}

const std::vector<ShopRecord>& RecordListView::records() const { return _model->records(); }

void RecordListView::showFilter()
{
    revealFilter();
    // Selecting all lets typing replace a filter left from before.
    _filter->setFocus(Qt::ShortcutFocusReason);
    _filter->selectAll();
}

void RecordListView::hideFilter()
{
    const bool hadFocus = _filter->hasFocus();
    // Clearing first sends the empty text through textChanged, so the model shows every record
    // again before the field goes.
    _filter->clear();
    _filter->hide();
    setViewportMargins(0, 0, 0, 0);
    // The focus returns to the cards only when it was in the field, so a hidden field never takes
    // it from elsewhere.
    if (hadFocus)
        setFocus(Qt::OtherFocusReason);
}

bool RecordListView::isFilterShown() const { return _filter->isVisible(); }

// Empty while the field is hidden, even when setFilterText is filtering the model.
QString RecordListView::filterText() const { return _filter->isVisible() ? _filter->text() : QString(); }

void RecordListView::restoreFilter(const QString& text, bool focus)
{
    // An empty text leaves the field hidden and the focus where it is.
    if (text.isEmpty())
        return;
    revealFilter();
    _filter->setText(text);
    if (!focus)
        return;
    // Once this view is in its window and shown.
    QPointer<QLineEdit> field(_filter);
    // Deferred with a guarded pointer, since the field may be gone or not yet visible when the
    // turn ends.
    QTimer::singleShot(0, _filter, [field] {
        if (field && field->isVisible())
            field->setFocus(Qt::OtherFocusReason);
    });
}

void RecordListView::revealFilter()
{
    if (!_filter->isHidden())
        return;
    // Its clear button loads an icon from disk: done when the field is first wanted, not in the way
    // of a list's first paint.
    _filter->setClearButtonEnabled(true);
    // The top margin of 48 + 8 = 56 px moves the cards down, leaving room for the field, which is
    // a child of the view rather than its viewport.
    setViewportMargins(0, filterHeight + filterGap, 0, 0);
    placeFilter();
    _filter->show();
}

void RecordListView::placeFilter()
{
    // The label sits just under the field and its gap, at the top of the cards' area.
    _filter->setGeometry(0, 0, width(), filterHeight);
    _noMatch->setGeometry(0, filterHeight + filterGap, width(), filterHeight);
}

void RecordListView::resizeEvent(QResizeEvent* event)
{
    QListView::resizeEvent(event);
    // Both are placed again after each resize, since they take the view's full width.
    placeFilter();
}

bool RecordListView::event(QEvent* event)
{
    // Esc belongs to the filter while it is shown, before any shortcut of the page.
    if (event->type() == QEvent::ShortcutOverride && isEscape(event) && isFilterShown()) {
        // Accepting the override makes Esc come on as a key press instead of firing a page's
        // shortcut.
        event->accept();
        return true;
    }
    return QListView::event(event);
}

bool RecordListView::eventFilter(QObject* watched, QEvent* event)
{
    // Only the filter field is watched here; other objects go to the base class.
    if (watched != _filter)
        return QListView::eventFilter(watched, event);
    // The override is accepted so that the Esc key press follows, and only that key press hides
    // the field.
    if (isEscape(event)) {
        event->accept();
        if (event->type() == QEvent::KeyPress)
            hideFilter();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // From the field, Down and Enter go on to the cards.
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // When no card is current, the first becomes current, so Down or Enter always lands on
            // a card when any is shown.
            setFocus(Qt::TabFocusReason);
            if (!currentIndex().isValid() && _model->rowCount() > 0)
                setCurrentIndex(_model->index(0, 0));
            return true;
        }
    }
    // Other keys reach the field, so typing edits the filter.
    return false;
}

void RecordListView::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The keypad modifier lets keypad Enter open a row; other modifiers fall through to
        // QListView.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            if (currentIndex().isValid())
                openRow(currentIndex().row());
            event->accept();
            return;
        }
        break;
    case Qt::Key_Escape:
        if (isFilterShown()) {
            hideFilter();
            event->accept();
            return;
        }
        event->ignore(); // a pushed page or the sheet may close on it
        return;
    default:
        break;
    }
    QListView::keyPressEvent(event);
}

std::vector<ShopRecord> RecordListView::shownRecords() const
{
    std::vector<ShopRecord> shown;
    // Reserves the shown row count once, then copies each record in the model's order.
    shown.reserve(static_cast<std::size_t>(_model->rowCount()));
    for (int row = 0; row < _model->rowCount(); ++row)
        shown.push_back(_model->recordAt(row));
    return shown;
}

void RecordListView::openRow(int row)
{
    if (row < 0 || row >= _model->rowCount())
        return;
    const ShopRecord& record = _model->recordAt(row);
    if (!_opensDetails) {
        const ShopRecord chosen = record; // the handler may change the rows
        emit recordChosen(chosen);
        return;
    }
    // The view itself is the context, so the sheet opens in this view's window, and its focus
    // returns here when it closes.
    showRecordDetails(this, record);
}

} // namespace kelbrook
