#include "features/rentals/rentals_screen.h"

#include "core/api/api_exception.h"
#include "core/panels/async_panel.h"
#include "core/panels/control_key.h"
#include "core/panels/flow_layout.h"
#include "core/panels/page_frame.h"
#include "core/panels/page_navigator.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"
#include "core/theme/app_theme.h"
#include "features/records/record_card_delegate.h"
#include "features/records/record_page.h"
#include "features/rentals/draft_payment_form.h"
#include "features/rentals/draft_rental_form.h"
#include "features/rentals/draft_return_form.h"

#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <exception>
#include <functional>

namespace kelbrook {

namespace {

const char* const rentalsPath = "/rentals";

QString text(const std::string& utf8) { return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())); }

// One of the four buttons above the lists.
QPushButton* draftButton(const QString& key, const QString& label, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setProperty(AppTheme::kKind, QStringLiteral("outlined"));
    setControlKey(button, key, label);
    button->setAutoDefault(false);
    return button;
}

} // namespace

QString _draftLabel(const ShopDraft& draft)
{
    if (draft.status == "conflict") {
        if (draft.lastError && !draft.lastError->empty())
            return QStringLiteral("Conflict · ") + text(*draft.lastError);
        return QStringLiteral("Conflict");
    }
    return QStringLiteral("Unsynced");
}

RentalsScreen::RentalsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _drafts(new QListView), _draftRows(new QStandardItemModel(this)),
      _scope(container, [this] { render(); })
{
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* buttons = new QWidget(body);
    auto* flow = new FlowLayout(8, buttons);
    struct Button {
        QString key, label;
        std::function<void()> action;
    };
    const Button all[] = {
        {QStringLiteral("draft_rental"), tr("Draft rental"),
         [this] { PageNavigator::of(this)->push(new DraftRentalScreen(_scope.container()), tr("Draft rental")); }},
        {QStringLiteral("draft_return"), tr("Draft return"),
         [this] { PageNavigator::of(this)->push(new DraftReturnScreen(_scope.container()), tr("Draft return")); }},
        {QStringLiteral("draft_payment"), tr("Draft payment"),
         [this] { PageNavigator::of(this)->push(new DraftPaymentScreen(_scope.container()), tr("Draft payment")); }},
        {QStringLiteral("sync_drafts"), tr("Send drafts"), [this] { sendDrafts(); }},
    };
    for (const Button& b : all) {
        QPushButton* button = draftButton(b.key, b.label, buttons);
        auto action = b.action;
        connect(button, &QPushButton::clicked, this, [this, action] {
            if (PageNavigator::of(this) || !action)
                action();
        });
        flow->addWidget(button);
    }
    column->addWidget(buttons);

    setControlKey(_drafts, QStringLiteral("drafts"), tr("Drafts"));
    _drafts->setModel(_draftRows);
    _drafts->setItemDelegate(new RecordCardDelegate(_drafts));
    _drafts->setSelectionMode(QAbstractItemView::NoSelection);
    _drafts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _drafts->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _drafts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _drafts->setFrameShape(QFrame::NoFrame);
    _drafts->setUniformItemSizes(true);
    _drafts->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _drafts->hide();
    column->addWidget(_drafts);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageFrame(tr("Rentals"), body, this));
    _rentals = new AsyncPanel<ShopList>(
        AsyncValue<ShopList>::loading(), [this] { _scope.container().invalidate(listProvider(rentalsPath)); },
        [](const ShopList& list) { return list.records.empty(); },
        [this](std::shared_ptr<const ShopList> list) {
            QWidget* content = makeRecordListContent(std::move(list));
            focusListWhenShown(this, content);
            return content;
        },
        body);
    column->addWidget(_rentals, 1);
    _scope.renderNow();
}

void RentalsScreen::render()
{
    showDrafts(_scope.watch(draftsProvider));
    _rentals->setValue(_scope.watch(listProvider(rentalsPath)));
}

void RentalsScreen::showDrafts(const AsyncValue<std::vector<ShopDraft>>& drafts)
{
    if (drafts.showsSpinner() || drafts.hasError() || !drafts.hasValue() || drafts.value().empty()) {
        _drafts->hide();
        _draftRows->clear();
        return;
    }
    _draftRows->clear();
    for (const ShopDraft& draft : drafts.value()) {
        auto* row = new QStandardItem(text(draft.title));
        const QString label = _draftLabel(draft);
        row->setData(label, RecordCardDelegate::SubtitleRole);
        row->setData(true, RecordCardDelegate::HasSubtitleRole);
        row->setData(QStringLiteral("draft_") + text(draft.id), ControlKeyRole);
        row->setData(text(draft.title) + QStringLiteral(", ") + label, Qt::AccessibleTextRole);
        row->setFlags(Qt::ItemIsEnabled);
        _draftRows->appendRow(row);
    }
    const int rowHeight = RecordCardDelegate::twoLineHeight + RecordCardDelegate::gap;
    _drafts->setFixedHeight(qMin(draftsMaxHeight, rowHeight * _draftRows->rowCount()));
    _drafts->show();
}

QCoro::Task<void> RentalsScreen::sendDrafts()
{
    ProviderContainer& container = _scope.container();
    const std::optional<ShopSession> session = container.read(sessionProvider);
    if (!session)
        co_return;
    std::shared_ptr<DraftSync> sync = container.read(draftSyncProvider);
    try {
        auto sending = sync->send(*session);
        co_await sending;
    } catch (const ApiException&) {
        // What the service said is on the drafts themselves.
    } catch (const std::exception& e) {
        qWarning("Sending drafts failed: %s", e.what());
        co_return;
    } catch (...) {
        qWarning("Sending drafts failed for an unknown reason");
        co_return;
    }
    // Also when the screen has gone meanwhile: the drafts' badge in the frame shows the same list.
    container.invalidate(draftsProvider);
    container.invalidate(listProvider(rentalsPath));
}

} // namespace kelbrook
