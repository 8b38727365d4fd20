// Saves drafts one after another into the database in the folder given as the first argument and
// prints each draft's id on its own line once its saveDraft has completed. The crash test kills it
// at random moments and then checks that every printed draft is in the file.

#include "core/database/shop_store.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

using namespace kelbrook;

namespace {

void printLine(const std::string& line)
{
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(1, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

QCoro::Task<void> saveDrafts(std::shared_ptr<ShopStore> store, int count)
{
    // A list save now and then, so that the kill may also land in the middle of a bigger write.
    std::vector<Json> items;
    for (int i = 0; i < 300; ++i)
        items.push_back({{"id", "r" + std::to_string(i)}, {"customer_name", "Customer " + std::to_string(i)}});
    for (int i = 0; i < count; ++i) {
        Json fields = {{"rental_id", "r" + std::to_string(i)}, {"purpose", "RENTAL"}, {"method", "CASH"}};
        QCoro::Task<ShopDraft> saving =
            store->saveDraft("c1", "payment", std::move(fields), "Payment " + std::to_string(i));
        const ShopDraft draft = co_await saving;
        printLine(draft.id);
        if (i % 5 == 0) {
            QCoro::Task<void> listing = store->saveList("c1", "/rentals", JsonObjectList::fromObjects(items));
            co_await listing;
        }
    }
    QCoreApplication::exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: draft_crash_child <folder> <count>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int count = std::stoi(argv[2]);
    auto database =
        std::make_shared<AppDatabase>(DatabaseFolders{[folder] { return std::optional<std::string>(folder); },
                                                      [folder] { return std::optional<std::string>(folder); }});
    auto store = std::make_shared<ShopStore>(database);
    QCoro::Task<void> run = saveDrafts(store, count);
    return app.exec();
}
