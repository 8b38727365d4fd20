// The receipt of the last handoff: the shop's details on it, printing it and saving it as a PDF.

#include "features/counter/handoff_screen.h"

#include "core/panels/save_file_dialog.h"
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
    // The paper is chosen with the file's type: A4 first, as before, then A5 and an 80 mm roll.
    const QStringList papers{tr("PDF files (*.pdf)"), tr("PDF files, A5 (*.pdf)"), tr("PDF files, 80 mm roll (*.pdf)")};
    const QString suggested = unusedReceiptName(QDir(folder), receiptFileName(*_receipt));
    // The receipt as it was when the dialog opened, even if another handoff follows meanwhile.
    const HandoffReceipt receipt = *_receipt;
    if (systemSaveDialogAvailable()) {
        // The system's dialog, as Export CSV and the labels get it.
        const std::optional<SaveFileAnswer> answer = askSaveFile(
            this, {tr("Save the receipt"), QDir(folder).filePath(suggested), papers, QStringLiteral("pdf")});
        if (answer)
            _writeReceipt(receipt, answer->path, answer->filter);
        return;
    }
    auto* dialog = new QFileDialog(this, tr("Save the receipt"));
    dialog->setObjectName(QStringLiteral("receipt_save_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt's own dialog, as Export CSV gets it here.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(papers);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->setDirectory(folder);
    dialog->selectFile(suggested);
    connect(dialog, &QFileDialog::fileSelected, this, [this, receipt, dialog, papers](const QString& path) {
        _writeReceipt(receipt, path, papers.indexOf(dialog->selectedNameFilter()));
    });
    dialog->open();
}

void HandoffScreen::_writeReceipt(const HandoffReceipt& receipt, const QString& path, qsizetype paper)
{
    const ReceiptPaper chosen = paper == 1 ? ReceiptPaper::a5 : paper == 2 ? ReceiptPaper::roll80 : ReceiptPaper::a4;
    const std::optional<QString> failure = saveReceiptPdf(receipt, path, chosen);
    _receiptNote = failure ? *failure : tr("Receipt saved: %1").arg(QDir::toNativeSeparators(path));
    _render();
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
