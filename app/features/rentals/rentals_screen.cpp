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
#include "core/text/qt_text.h"
#include "core/theme/app_theme.h"
#include "features/records/record_card_delegate.h"
#include "features/records/record_list_panel.h"
#include "features/rentals/draft_list_model.h"
#include "features/rentals/draft_payment_form.h"
#include "features/rentals/draft_rental_form.h"
#include "features/rentals/draft_return_form.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>

namespace kelbrook {

namespace {

const char* const rentalsPath = "/rentals";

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

} // namespace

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
    QString reason = asClause(toQString(reasons.front()));
    if (!reason.endsWith(QLatin1Char('.')) && !reason.endsWith(QLatin1Char('!')) && !reason.endsWith(QLatin1Char('?')))
        reason += QLatin1Char('.');
    return line + QStringLiteral(": ") + reason;
}

QString _draftLabel(const ShopDraft& draft)
{
    if (draft.status == "conflict") {
        if (draft.lastError && !draft.lastError->empty())
            return QStringLiteral("Conflict · ") + toQString(*draft.lastError);
        return QStringLiteral("Conflict");
    }
    return QStringLiteral("Unsynced");
}

RentalsScreen::RentalsScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent), _drafts(new QListView), _draftRows(new DraftListModel(this)),
      _scope(container, [this] { _render(); })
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

    // The drafts' cards only show the drafts: a tap does nothing.
    setControlKey(_drafts, QStringLiteral("drafts"), tr("Drafts"));
    _drafts->setModel(_draftRows);
    _drafts->setItemDelegate(new RecordCardDelegate(_drafts));
    _drafts->setSelectionMode(QAbstractItemView::NoSelection);
    _drafts->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _drafts->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _drafts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _drafts->setFrameShape(QFrame::NoFrame);
    _drafts->setUniformItemSizes(true);
    // Rows are laid out in batches: a long list takes no long turn of the window's thread.
    _drafts->setLayoutMode(QListView::Batched);
    _drafts->setBatchSize(256);
    _drafts->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    _drafts->hide();
    column->addWidget(_drafts);

    // Shown while there are refused drafts: how many.
    _conflictCount = draftsLine(QStringLiteral("drafts_conflicts"), body);
    _conflictCount->hide();
    column->addWidget(_conflictCount);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageFrame(tr("Rentals"), body, this));
    _rentals = new RecordListPanel([this] { _scope.container().invalidate(listProvider(rentalsPath)); }, this, body);
    column->addWidget(_rentals, 1);
    _scope.renderNow();
}

void RentalsScreen::_render()
{
    followSender(_scope.watch(draftSyncProvider));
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
        _draftRows->setDrafts(nullptr);
        _conflictCount->hide();
        return;
    }
    // The model shares the list the state holds: nothing is copied, nothing made per draft.
    _draftRows->setDrafts(drafts.sharedValue());
    const int cardHeight =
        _draftRows->showsReason() ? RecordCardDelegate::threeLineHeight : RecordCardDelegate::twoLineHeight;
    const int rowHeight = cardHeight + RecordCardDelegate::gap;
    const qint64 allRows = qint64(rowHeight) * _draftRows->rowCount();
    _drafts->setFixedHeight(static_cast<int>(std::min<qint64>(draftsMaxHeight, allRows)));
    _drafts->show();

    const int refused = _draftRows->refusedCount();
    setLine(_conflictCount, refused == 1 ? tr("1 refused draft will not be sent.")
                                         : tr("%1 refused drafts will not be sent.").arg(refused));
    _conflictCount->setVisible(refused > 0);
}

void RentalsScreen::followSender(std::shared_ptr<DraftSync> sync)
{
    if (sync == _sync)
        return;
    if (_sync)
        disconnect(_sync.get(), nullptr, this, nullptr);
    _sync = std::move(sync);
    if (!_sync)
        return;
    connect(_sync.get(), &DraftSync::runStarted, this, &RentalsScreen::showRunStarted);
    connect(_sync.get(), &DraftSync::runProgressed, this, &RentalsScreen::showSending);
    connect(_sync.get(), &DraftSync::runEnded, this, &RentalsScreen::showRunEnded);
    // A run that an earlier page started goes on: this page shows it too.
    if (_sync->isRunning()) {
        showRunStarted();
        showSending(_sync->tried(), _sync->total());
    }
}

void RentalsScreen::showRunStarted()
{
    _sending->show();
    setLine(_summary, tr("Sending drafts…"));
    _summary->show();
}

void RentalsScreen::showSending(int tried, int total)
{
    if (total <= 0 || tried >= total)
        return;
    setLine(_summary, tr("Sending draft %1 of %2…").arg(tried + 1).arg(total));
    _summary->show();
}

void RentalsScreen::showRunEnded()
{
    _sending->hide();
    const QString summary = _sync && !_sync->lastRunFailed() ? draftRunSummary(_sync->lastRun()) : QString();
    setLine(_summary, summary);
    _summary->setVisible(!summary.isEmpty());
}

QCoro::Task<void> RentalsScreen::sendDrafts()
{
    ProviderContainer& container = _scope.container();
    const std::optional<ShopSession> session = container.read(sessionProvider);
    std::shared_ptr<DraftSync> sync = container.read(draftSyncProvider);
    // The button stays as it is; a press while a run goes (from this page or an earlier one) is
    // ignored, and the sender itself never starts a second run. The line follows the sender.
    if (!session || sync->isRunning())
        co_return;
    try {
        auto sending = sync->send(*session);
        co_await sending;
    } catch (const std::exception& e) {
        qWarning("Sending drafts failed: %s", e.what());
        co_return;
    } catch (...) {
        qWarning("Sending drafts failed for an unknown reason");
        co_return;
    }
    // Also when the page has gone meanwhile: the drafts' badge in the frame shows the same list.
    container.invalidate(draftsProvider);
    container.invalidate(listProvider(rentalsPath));
}

} // namespace kelbrook
