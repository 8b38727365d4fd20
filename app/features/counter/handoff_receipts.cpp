// The receipt of the last handoff: the shop's details on it, printing it and saving it as a PDF.

#include "features/counter/handoff_screen.h"

#include "core/panels/service_call.h"
#include "core/session/gate_controller.h"
#include "detail/handoff_parts.h"

#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>

#include <utility>

namespace kelbrook {

using namespace handoff;

// The receipt's name, address and time zone come with "/shop". A receipt printed or saved while
// they are on their way waits for them (or for the request's failure, when it goes without them).
QCoro::Task<void> HandoffScreen::_loadReceiptShop(ShopSession session)
{
    QPointer<HandoffScreen> self(this);
    const int load = ++_receiptShopLoads;
    _receiptShopLoading = true;
    const std::shared_ptr<ShopApi> api = _container.read(shopApiProvider);
    auto loading = runServiceCall(api->getObject(std::move(session), "/shop"));
    CallOutcome<JsonObjectText> outcome = co_await loading;
    if (!self || load != _receiptShopLoads)
        co_return; // the page was closed, or a later handoff loads them again
    _receiptShopLoading = false;
    if (_receipt && outcome.value)
        _receipt->shop = outcome.value->value();
    if (void(HandoffScreen::*waiting)() = std::exchange(_afterReceiptShop, nullptr))
        (this->*waiting)();
}

bool HandoffScreen::_waitForReceiptShop(void (HandoffScreen::*action)())
{
    if (!_receiptShopLoading)
        return false;
    _afterReceiptShop = action;
    return true;
}

void HandoffScreen::_showReceiptMenu()
{
    if (!_receipt)
        return;
    _receiptMenu->popup(_receiptButton->mapToGlobal(QPoint(0, _receiptButton->height())));
}

void HandoffScreen::_saveReceipt()
{
    if (!_receipt || _waitForReceiptShop(&HandoffScreen::_saveReceipt))
        return;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    auto* dialog = new QFileDialog(this, tr("Save the receipt"));
    dialog->setObjectName(QStringLiteral("receipt_save_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
#ifndef _WIN32
    // Qt's own dialog, as Export CSV gets it here; on Windows both get the system's own.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
#endif
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The paper is chosen with the file's type: A4 first, as before, then A5 and an 80 mm roll.
    const QStringList papers{tr("PDF files (*.pdf)"), tr("PDF files, A5 (*.pdf)"), tr("PDF files, 80 mm roll (*.pdf)")};
    dialog->setNameFilters(papers);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->setDirectory(folder);
    dialog->selectFile(unusedReceiptName(QDir(folder), receiptFileName(*_receipt)));
    // The receipt as it was when the dialog opened, even if another handoff follows meanwhile.
    const HandoffReceipt receipt = *_receipt;
    connect(dialog, &QFileDialog::fileSelected, this, [this, receipt, dialog, papers](const QString& path) {
        const qsizetype picked = papers.indexOf(dialog->selectedNameFilter());
        const ReceiptPaper paper = picked == 1   ? ReceiptPaper::a5
                                   : picked == 2 ? ReceiptPaper::roll80
                                                 : ReceiptPaper::a4;
        const std::optional<QString> failure = saveReceiptPdf(receipt, path, paper);
        _receiptNote = failure ? *failure : tr("Receipt saved: %1").arg(QDir::toNativeSeparators(path));
        _render();
    });
    dialog->open();
}

void HandoffScreen::_printReceipt()
{
    if (!_receipt || _waitForReceiptShop(&HandoffScreen::_printReceipt))
        return;
    std::optional<QString> cannot = printReceiptWithDialog(*_receipt, this);
    if (!cannot)
        return;
    _receiptNote = std::move(cannot);
    _render();
}

} // namespace kelbrook
