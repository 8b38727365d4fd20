// A stand-in application library for the engine's tests: its entry points show a labelled root and
// register a documents folder lookup, fail, or do nothing.

#include "kelbrook_engine_app.h"

#include <QLabel>

#include <memory>
#include <stdexcept>

extern "C" __attribute__((visibility("default"))) void kelbrook_app_main()
{
    kelbrook::engine::registerDocumentsFolderLookup([] { return std::string("/home/someone/Documents"); });
    auto root = std::make_unique<QLabel>(QStringLiteral("fake app"));
    root->setObjectName(QStringLiteral("fake_root"));
    kelbrook::engine::runApp(std::move(root));
}

extern "C" __attribute__((visibility("default"))) void failing_entry()
{
    throw std::runtime_error("the fake app cannot start");
}

extern "C" __attribute__((visibility("default"))) void empty_entry() {}
