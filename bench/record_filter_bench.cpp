// How long the card list's filter takes to look at every record of a long rental list, with the
// customer, mobile and machine texts searched besides the title and subtitle.

#include "core/api/service_envelope.h"
#include "core/records/shop_record.h"
#include "features/records/record_list_view.h"
#include "rental_envelope.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    using namespace kelbrook;
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    QApplication app(argc, argv);
    const std::string text = bench::rentalEnvelope(count);
    auto records = std::make_shared<const std::vector<ShopRecord>>(shopRecords(readDataListText(text)));
    RecordListView view(records);
    for (const char* needle : {"priya", "+919820000", "excavator", "no such text"}) {
        QElapsedTimer clock;
        clock.start();
        bool done = false;
        QObject::connect(view.model(), &QAbstractItemModel::modelReset, [&] { done = true; });
        view.showFilter();
        view.findChild<QLineEdit*>()->setText(QString::fromUtf8(needle));
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::printf("records=%d needle=\"%s\" rows=%d filter_ms=%.1f\n", count, needle, view.model()->rowCount(),
                    clock.nsecsElapsed() / 1e6);
        view.hideFilter();
        QCoreApplication::processEvents();
    }
    return 0;
}
