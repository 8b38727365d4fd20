#include "features/rentals/rentals_screen.h"

#include "core/api/api_exception.h"
#include "core/panels/busy_spinner.h"
#include "core/panels/control_key.h"
#include "core/panels/flow_layout.h"
#include "core/panels/page_frame.h"
#include "core/panels/page_navigator.h"
#include "core/panels/text_label.h"
#include "core/session/gate_controller.h"
#include "core/sync/store_providers.h"
#include "core/theme/app_theme.h"
#include "features/records/record_card_delegate.h"
#include "features/records/record_list_panel.h"
#include "features/rentals/draft_payment_form.h"
#include "features/rentals/draft_rental_form.h"
#include "features/rentals/draft_return_form.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <algorithm>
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

// A line of the drafts' area, in the muted style, wrapping.
QLabel* draftsLine(const QString& key, QWidget* parent)
{
    auto* label = new TextLabel(parent);
    label->setObjectName(key);
    label->setProperty(AppTheme::kKind, QStringLiteral("subtitle"));
    label->setWordWrap(true);
    return label;
}

void setLine(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setAccessibleName(text);
}

// The service's message as the second half of a sentence: its first letter in lower case, unless
// its first word is written in capitals ("GSTIN") or is a single letter.
QString asClause(QString message)
{
    const qsizetype wordEnd = message.indexOf(QLatin1Char(' '));
    const QString word = message.left(wordEnd < 0 ? message.size() : wordEnd);
    if (word.size() < 2 || !word.at(0).isUpper() || word.mid(1) != word.mid(1).toLower())
        return message;
    message[0] = message.at(0).toLower();
    return message;
}

const int idRole = Qt::UserRole + 0x5D1; // the draft's id on its row

} // namespace

QString draftCardLine(const ShopDraft& draft)
{
    const QString label = _draftLabel(draft);
    if (draft.status == "conflict" || !draft.lastError || draft.lastError->empty())
        return label;
    return label + QStringLiteral(" · ") + text(*draft.lastError);
}

QString draftRunSummary(const DraftRun& run)
{
    if (run.sent + run.refused + run.waiting == 0)
        return RentalsScreen::tr("No drafts were waiting.");
    QStringList parts;
    if (run.sent > 0)
        parts << RentalsScreen::tr("%1 sent").arg(run.sent);
    if (run.refused > 0)
        parts << RentalsScreen::tr("%1 refused").arg(run.refused);
    if (run.waiting > 0)
        parts << RentalsScreen::tr("%1 waiting").arg(run.waiting);
    QString line = parts.join(QStringLiteral(", "));
    if (run.waiting == 0)
        return line + QLatin1Char('.');
    const std::vector<std::string>& reasons = run.waitingReasons;
    const bool oneReason =
        !reasons.empty() && !reasons.front().empty()
        && std::all_of(reasons.begin(), reasons.end(), [&](const std::string& r) { return r == reasons.front(); });
    if (!oneReason)
        return line + RentalsScreen::tr(": each draft says why.");
    QString reason = asClause(text(reasons.front()));
    if (!reason.endsWith(QLatin1Char('.')) && !reason.endsWith(QLatin1Char('!')) && !reason.endsWith(QLatin1Char('?')))
        reason += QLatin1Char('.');
    return line + QStringLiteral(": ") + reason;
}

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

    // The sending run: a small spinner while it goes, then its one line.
    auto* run = new QWidget(body);
    auto* runRow = new QHBoxLayout(run);
    runRow->setContentsMargins(0, 0, 0, 0);
    runRow->setSpacing(8);
    _sending = new BusySpinner(run, 16);
    _sending->setObjectName(QStringLiteral("drafts_sending"));
    _sending->setAccessibleName(tr("Sending drafts"));
    _sending->hide();
    runRow->addWidget(_sending, 0, Qt::AlignTop);
    _summary = draftsLine(QStringLiteral("drafts_summary"), run);
    _summary->hide();
    runRow->addWidget(_summary, 1);
    column->addWidget(run);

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
    // A refused draft's card offers to discard it; the others do nothing.
    const auto askAbout = [this](const QModelIndex& index) { askDiscard(index.data(idRole).toString().toStdString()); };
    connect(_drafts, &QListView::clicked, this, askAbout);
    connect(_drafts, &QListView::activated, this, askAbout);
    column->addWidget(_drafts);

    // Shown while there are refused drafts: how many, and the way to discard one.
    _conflicts = new QWidget(body);
    auto* conflictRow = new FlowLayout(8, _conflicts);
    _conflictCount = draftsLine(QStringLiteral("drafts_conflicts"), _conflicts);
    _conflictCount->setWordWrap(false);
    conflictRow->addWidget(_conflictCount);
    auto* discardButton = draftButton(QStringLiteral("draft_discard"), tr("Discard refused draft…"), _conflicts);
    // The line stands level with the button beside it.
    _conflictCount->setMinimumHeight(discardButton->sizeHint().height());
    _conflictCount->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(discardButton, &QPushButton::clicked, this, [this] { askDiscardChosen(); });
    conflictRow->addWidget(discardButton);
    _conflicts->hide();
    column->addWidget(_conflicts);

    // The confirmation, naming the draft.
    _confirm = new QFrame(body);
    _confirm->setProperty(AppTheme::kKind, QStringLiteral("card"));
    auto* confirmColumn = new QVBoxLayout(_confirm);
    confirmColumn->setContentsMargins(12, 12, 12, 12);
    confirmColumn->setSpacing(8);
    _confirmText = new TextLabel(_confirm);
    _confirmText->setObjectName(QStringLiteral("draft_discard_prompt"));
    _confirmText->setWordWrap(true);
    confirmColumn->addWidget(_confirmText);
    auto* answers = new QWidget(_confirm);
    auto* answerRow = new FlowLayout(8, answers);
    _confirmButton = new QPushButton(tr("Discard"), answers);
    setControlKey(_confirmButton, QStringLiteral("draft_discard_confirm"), tr("Discard"));
    _confirmButton->setAutoDefault(false);
    connect(_confirmButton, &QPushButton::clicked, this, [this] { discard(); });
    answerRow->addWidget(_confirmButton);
    QPushButton* cancel = draftButton(QStringLiteral("draft_discard_cancel"), tr("Cancel"), answers);
    connect(cancel, &QPushButton::clicked, this, [this] { cancelDiscard(); });
    answerRow->addWidget(cancel);
    confirmColumn->addWidget(answers);
    // Esc within the confirmation answers it as "Cancel" does.
    auto* escape =
        new QShortcut(QKeySequence(Qt::Key_Escape), _confirm, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { cancelDiscard(); });
    _confirm->hide();
    column->addWidget(_confirm);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageFrame(tr("Rentals"), body, this));
    _rentals = new RecordListPanel([this] { _scope.container().invalidate(listProvider(rentalsPath)); }, this, body);
    column->addWidget(_rentals, 1);
    _scope.renderNow();
}

void RentalsScreen::render()
{
    showDrafts(_scope.watch(draftsProvider));
    _rentals->setList(_scope.watch(listProvider(rentalsPath)), _scope.watch(listFirstRowsProvider).of(rentalsPath));
    // The spinner, the error and the empty text stand right under the buttons; the cards fill the rest.
    const Qt::Alignment alignment = _rentals->showsCards() ? Qt::Alignment() : Qt::AlignTop;
    _rentals->parentWidget()->layout()->setAlignment(_rentals, alignment);
}

void RentalsScreen::showDrafts(const AsyncValue<std::vector<ShopDraft>>& drafts)
{
    if (drafts.showsSpinner() || drafts.hasError() || !drafts.hasValue() || drafts.value().empty()) {
        _drafts->hide();
        _draftRows->clear();
        _shownDrafts.clear();
        _conflicts->hide();
        cancelDiscard();
        return;
    }
    _shownDrafts = drafts.value();
    _draftRows->clear();
    int refused = 0;
    for (const ShopDraft& draft : _shownDrafts) {
        auto* row = new QStandardItem(text(draft.title));
        const QString line = draftCardLine(draft);
        row->setData(line, RecordCardDelegate::SubtitleRole);
        row->setData(true, RecordCardDelegate::HasSubtitleRole);
        row->setData(QStringLiteral("draft_") + text(draft.id), ControlKeyRole);
        row->setData(text(draft.id), idRole);
        row->setData(text(draft.title) + QStringLiteral(", ") + line, Qt::AccessibleTextRole);
        row->setData(plainToolTip(text(draft.title) + QLatin1Char('\n') + line), Qt::ToolTipRole);
        row->setFlags(Qt::ItemIsEnabled);
        _draftRows->appendRow(row);
        refused += draft.status == ShopStore::conflict ? 1 : 0;
    }
    const int rowHeight = RecordCardDelegate::twoLineHeight + RecordCardDelegate::gap;
    _drafts->setFixedHeight(qMin(draftsMaxHeight, rowHeight * _draftRows->rowCount()));
    _drafts->show();

    setLine(_conflictCount, refused == 1 ? tr("1 refused draft will not be sent.")
                                         : tr("%1 refused drafts will not be sent.").arg(refused));
    _conflicts->setVisible(refused > 0);
    if (!_discarding.empty() && !draftById(_discarding))
        cancelDiscard(); // gone meanwhile
}

const ShopDraft* RentalsScreen::draftById(const std::string& id) const
{
    for (const ShopDraft& draft : _shownDrafts)
        if (draft.id == id)
            return &draft;
    return nullptr;
}

void RentalsScreen::askDiscard(const std::string& id)
{
    const ShopDraft* draft = draftById(id);
    if (!draft || draft->status != ShopStore::conflict)
        return;
    _discarding = id;
    const QString prompt = tr("Discard the refused draft “%1”? It will not be sent, and it cannot be brought back.")
                               .arg(text(draft->title));
    setLine(_confirmText, prompt);
    _confirm->show();
    if (QWidget* cancel = _confirm->findChild<QWidget*>(QStringLiteral("draft_discard_cancel")))
        cancel->setFocus(Qt::OtherFocusReason);
}

void RentalsScreen::askDiscardChosen()
{
    // The refused draft whose card is current, else the newest refused one.
    const std::string current = _drafts->currentIndex().data(idRole).toString().toStdString();
    if (const ShopDraft* draft = draftById(current); draft && draft->status == ShopStore::conflict) {
        askDiscard(current);
        return;
    }
    for (const ShopDraft& draft : _shownDrafts) {
        if (draft.status == ShopStore::conflict) {
            askDiscard(draft.id);
            return;
        }
    }
}

void RentalsScreen::cancelDiscard()
{
    const bool hadFocus = _confirm->isAncestorOf(QApplication::focusWidget());
    _discarding.clear();
    _confirm->hide();
    if (hadFocus && _conflicts->isVisible())
        _conflicts->findChild<QWidget*>(QStringLiteral("draft_discard"))->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> RentalsScreen::discard()
{
    const std::string id = _discarding;
    const std::optional<ShopSession> session = _scope.container().read(sessionProvider);
    if (id.empty() || !session)
        co_return;
    ProviderContainer& container = _scope.container();
    std::shared_ptr<ShopStore> store = container.read(shopStoreProvider);
    QPointer<RentalsScreen> self(this);
    _confirmButton->setEnabled(false);
    try {
        auto discarding = store->discardDraft(id);
        co_await discarding;
    } catch (const std::exception& e) {
        qWarning("Discarding a draft failed: %s", e.what());
    }
    container.invalidate(draftsProvider); // the badge shows the same list, screen or not
    if (!self)
        co_return;
    _confirmButton->setEnabled(true);
    cancelDiscard();
}

void RentalsScreen::showSending(int tried, int total)
{
    if (total <= 0 || tried >= total)
        return;
    setLine(_summary, tr("Sending draft %1 of %2…").arg(tried + 1).arg(total));
    _summary->show();
}

void RentalsScreen::endSending(const QString& summary)
{
    _running = false;
    _sending->hide();
    setLine(_summary, summary);
    _summary->setVisible(!summary.isEmpty());
}

QCoro::Task<void> RentalsScreen::sendDrafts()
{
    ProviderContainer& container = _scope.container();
    const std::optional<ShopSession> session = container.read(sessionProvider);
    if (!session || _running)
        co_return;
    // The button stays as it is; a press while a run goes is ignored, so that runs never overlap.
    _running = true;
    _sending->show();
    setLine(_summary, tr("Sending drafts…"));
    _summary->show();

    QPointer<RentalsScreen> self(this);
    std::shared_ptr<DraftSync> sync = container.read(draftSyncProvider);
    DraftRun run;
    try {
        auto sending = sync->send(*session, [self](int tried, int total) {
            if (self)
                self->showSending(tried, total);
        });
        run = co_await sending;
    } catch (const std::exception& e) {
        qWarning("Sending drafts failed: %s", e.what());
        if (self)
            self->endSending(QString());
        co_return;
    } catch (...) {
        qWarning("Sending drafts failed for an unknown reason");
        if (self)
            self->endSending(QString());
        co_return;
    }
    // Also when the screen has gone meanwhile: the drafts' badge in the frame shows the same list.
    container.invalidate(draftsProvider);
    container.invalidate(listProvider(rentalsPath));
    if (self)
        endSending(draftRunSummary(run));
}

} // namespace kelbrook
