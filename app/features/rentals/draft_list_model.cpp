#include "features/rentals/draft_list_model.h"

#include "core/panels/control_key.h"
#include "core/text/qt_text.h"
#include "features/records/record_card_delegate.h"
#include "features/rentals/rentals_screen.h"

#include <QThreadPool>

#include <string_view>
#include <utility>

namespace kelbrook {

namespace {

bool waitsWithReason(const ShopDraft& draft)
{
    return draft.status != ShopStore::conflict && draft.lastError && !draft.lastError->empty();
}

// A long list shown before is given back on a worker of Qt's pool: freeing 50,000 drafts (their
// payloads above all) would hold up the window. The list is only read, and only by this model, so
// the last reference may go on any thread.
void releaseOffTheWindow(std::shared_ptr<const std::vector<ShopDraft>> list)
{
    constexpr std::size_t longList = 1024;
    if (!list || list->size() < longList)
        return;
    QThreadPool::globalInstance()->start([list]() mutable { list.reset(); });
}

} // namespace

DraftListModel::DraftListModel(QObject* parent)
    : QAbstractListModel(parent), _drafts(std::make_shared<const std::vector<ShopDraft>>())
{}

void DraftListModel::setDrafts(std::shared_ptr<const std::vector<ShopDraft>> drafts)
{
    if (!drafts)
        drafts = std::make_shared<const std::vector<ShopDraft>>();
    if (drafts == _drafts)
        return;
    beginResetModel();
    std::shared_ptr<const std::vector<ShopDraft>> shown = std::exchange(_drafts, std::move(drafts));
    // One pass over the list, the status compared with a text whose length is known.
    const std::string_view conflict = ShopStore::conflict;
    _showsReason = false;
    _refused = 0;
    for (const ShopDraft& draft : *_drafts) {
        if (draft.status == conflict)
            ++_refused;
        else if (!_showsReason && draft.lastError && !draft.lastError->empty())
            _showsReason = true;
    }
    endResetModel();
    releaseOffTheWindow(std::move(shown));
}

QString DraftListModel::reasonOf(const ShopDraft& draft)
{
    return waitsWithReason(draft) ? toQString(*draft.lastError) : QString();
}

int DraftListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(_drafts->size());
}

QVariant DraftListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ShopDraft& draft = (*_drafts)[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return toQString(draft.title);
    case RecordCardDelegate::SubtitleRole:
        return _draftLabel(draft);
    case RecordCardDelegate::HasSubtitleRole:
        return true;
    case RecordCardDelegate::ThirdLineRole:
        return reasonOf(draft);
    case RecordCardDelegate::ShowsThirdLineRole:
        return _showsReason;
    case ControlKeyRole:
        return QStringLiteral("draft_") + toQString(draft.id);
    case Qt::AccessibleTextRole: {
        QString spoken = toQString(draft.title) + QStringLiteral(", ") + _draftLabel(draft);
        const QString reason = reasonOf(draft);
        if (!reason.isEmpty())
            spoken += QStringLiteral(", ") + reason;
        return spoken;
    }
    default:
        return {};
    }
}

Qt::ItemFlags DraftListModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace kelbrook
