// The service's texts are shown as the service wrote them on every screen of both frames. Against a
// service whose every text carries bold, image and link markup, no visible label, tooltip or card's
// tooltip may read that markup as rich text. Its error messages also point images at a FIFO and at
// /dev/zero: a label that loaded them would block the window's thread for good, or run it out of
// memory.
//
// Two services: the sandbox with its seed marked up (names, titles, numbers, lines, the user's name),
// and a loopback service that signs in with marked-up names and refuses everything else with a
// marked-up message (every page's error, the drafts' refusal, the sign-in's own error).

#include "kelbrook_app.h"

#include "core/navigation/platform_destination.h"
#include "core/navigation/shop_destination.h"
#include "core/panels/page_navigator.h"
#include "core/session/gate_controller.h"
#include "core/state/manual_scheduler.h"
#include "core/sync/store_providers.h"
#include "support/loopback_server.h"
#include "support/run_task.h"
#include "support/ui/sandbox_container.h"
#include "support/ui/ui_driver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QLabel>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <memory>
#include <set>
#include <string>

namespace kelbrook {
namespace {

using test::control;

// What the marked-up services put after each of their texts.
std::string withMarkup(const std::string& text, const std::vector<std::string>& images)
{
    std::string out = text + " <b>bold</b>";
    for (const std::string& image : images)
        out += " <img src=\"" + image + "\">";
    return out + " <a href=\"https://example.invalid/\">link</a>";
}

// Keys whose texts the program works with rather than shows as they are: signing in, permissions,
// states that pick what a page lists, codes and ids that go into paths, the shop's time zone.
const std::set<std::string> workingKeys = {"identifier", "password", "mobile", "platform_permissions",
                                           "status",     "code",     "id",     "timezone"};

void addMarkup(Json& value, const std::string& key, const std::vector<std::string>& images)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            addMarkup(it.value(), it.key(), images);
    } else if (value.is_array()) {
        for (Json& item : value)
            addMarkup(item, key, images);
    } else if (value.is_string() && !workingKeys.contains(key)) {
        value = withMarkup(value.get<std::string>(), images);
    }
}

bool holdsMarkup(const QString& text)
{
    return text.contains(QStringLiteral("<b>")) || text.contains(QStringLiteral("<img"))
           || text.contains(QStringLiteral("<a href"));
}

// Whether a text shown in the format is read as markup that came from outside.
bool readsMarkup(const QString& text, Qt::TextFormat format)
{
    if (format == Qt::PlainText || !holdsMarkup(text))
        return false;
    return format != Qt::AutoText || Qt::mightBeRichText(text);
}

QString describe(const QWidget* widget, const QString& what, const QString& text)
{
    return QStringLiteral("%1 %2 \"%3\": %4")
        .arg(QString::fromUtf8(widget->metaObject()->className()), widget->objectName(), what, text.left(60));
}

// One window of the program, signed in (or not) against a service, walked screen by screen.
class Walk {
public:
    Walk(const std::string& baseUrl, QSize size) : _container(test::makeTestContainer(baseUrl, _scheduler)), _size(size)
    {
        _root = std::make_unique<KelbrookApp>(*_container);
        test::showWindow(*_root, size);
    }

    void signIn(const std::string& identifier, const std::string& password)
    {
        test::runTask(_container->notifier(gateProvider).signIn(identifier, password));
        settle();
    }

    KelbrookApp& root() { return *_root; }
    ProviderContainer& container() { return *_container; }
    PageNavigator& navigator() { return *_root->navigator(); }

    // Runs the event loop until the window is still: no spinner turning and no retry waiting (each
    // retry the container schedules runs at once) for a moment.
    void settle()
    {
        QElapsedTimer quiet;
        quiet.start();
        QElapsedTimer total;
        total.start();
        while (total.elapsed() < 15000) {
            QTest::qWait(5);
            if (_scheduler->pendingCount() > 0) {
                _scheduler->runNext();
                quiet.restart();
            } else if (control(*_root, "loading").exists() || control(*_root, "drafts_sending").exists()) {
                quiet.restart();
            } else if (quiet.elapsed() >= 100) {
                return;
            }
        }
        ADD_FAILURE() << "the window did not settle";
    }

    // Settles, then notes every visible label and tooltip of the window that reads marked-up text,
    // and the tooltip of the first cards of every visible list.
    void check(const QString& step)
    {
        settle();
        ++_steps;
        for (QWidget* widget : _root->findChildren<QWidget*>()) {
            if (!widget->isVisible())
                continue;
            if (auto* label = qobject_cast<QLabel*>(widget); label && readsMarkup(label->text(), label->textFormat()))
                note(step, describe(label, QStringLiteral("label"), label->text()));
            if (readsMarkup(widget->toolTip(), Qt::AutoText))
                note(step, describe(widget, QStringLiteral("tooltip"), widget->toolTip()));
            if (auto* view = qobject_cast<QAbstractItemView*>(widget))
                checkCardToolTips(step, *view);
        }
    }

    const QStringList& findings() const { return _findings; }
    int steps() const { return _steps; }

    // Opens a record's details sheet over the page, when the page lists any, and checks it.
    void checkFirstRecordDetails(const QString& step)
    {
        const QStringList records = test::keysWithPrefix(*_root, QStringLiteral("record_"));
        QString first;
        for (const QString& key : records)
            if (key != QStringLiteral("record_filter") && key != QStringLiteral("record_no_match"))
                first = first.isEmpty() ? key : first;
        if (first.isEmpty())
            return;
        control(*_root, first).click();
        if (!test::waitForControl(*_root, QStringLiteral("details_title")))
            return;
        check(step + QStringLiteral(" details"));
        test::pressKey(Qt::Key_Escape);
        test::waitUntil([&] { return !control(*_root, QStringLiteral("details_title")).exists(); });
    }

    // Closes every pushed page, and gives the window its size again (a long text in a page that
    // cannot wrap may have widened it).
    void popAll()
    {
        while (navigator().depth() > 0)
            navigator().pop();
        test::resizeWindow(*_root, _size);
        settle();
    }

private:
    void note(const QString& step, const QString& finding)
    {
        const QString line = step + QStringLiteral(": ") + finding;
        if (!_findings.contains(line))
            _findings.append(line);
    }

    // A card's tooltip (shown when its lines are cut) as the view's delegate gives it.
    void checkCardToolTips(const QString& step, QAbstractItemView& view)
    {
        if (!view.model())
            return;
        const int rows = std::min(view.model()->rowCount(view.rootIndex()), 3);
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = view.model()->index(row, 0, view.rootIndex());
            const QRect rect = view.visualRect(index);
            if (!rect.intersects(view.viewport()->rect()))
                continue;
            QToolTip::hideText();
            QHelpEvent event(QEvent::ToolTip, rect.center(), view.viewport()->mapToGlobal(rect.center()));
            QCoreApplication::sendEvent(view.viewport(), &event);
            if (QToolTip::isVisible() && readsMarkup(QToolTip::text(), Qt::AutoText))
                note(step, describe(&view, QStringLiteral("card tooltip"), QToolTip::text()));
            QToolTip::hideText();
        }
    }

    std::shared_ptr<ManualScheduler> _scheduler = std::make_shared<ManualScheduler>();
    std::unique_ptr<ProviderContainer> _container;
    QSize _size;
    std::unique_ptr<KelbrookApp> _root;
    QStringList _findings;
    int _steps = 0;
};

QString nameOf(std::string_view name) { return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())); }

// Every page of the shop frame, each list's first record's details, and every report's page.
void walkShopPages(Walk& walk)
{
    for (const ShopDestination destination : ShopDestination::values()) {
        walk.container().notifier(destinationProvider).setState(destination);
        const QString step = QStringLiteral("shop ") + nameOf(destination.name());
        walk.check(step);
        walk.checkFirstRecordDetails(step);
    }
    walk.container().notifier(destinationProvider).setState(ShopDestination::reports);
    walk.settle();
    for (const QString& report : test::keysWithPrefix(walk.root(), QStringLiteral("report_"))) {
        control(walk.root(), report).click();
        walk.check(QStringLiteral("shop ") + report);
        walk.popAll();
    }
}

// The three draft forms, each with its menus set to their first choice.
void walkDraftForms(Walk& walk, const QString& frame)
{
    walk.container().notifier(destinationProvider).setState(ShopDestination::rentals);
    walk.settle();
    for (const char* form : {"draft_rental", "draft_return", "draft_payment"}) {
        control(walk.root(), QString::fromUtf8(form)).click();
        walk.settle();
        for (QComboBox* box : walk.root().findChildren<QComboBox*>())
            if (box->isVisible() && box->count() > 0)
                box->setCurrentIndex(box->count() - 1);
        walk.check(frame + QStringLiteral(" ") + QString::fromUtf8(form));
        walk.popAll();
    }
}

// The drafts: two waiting, then sent (and refused), then the prompt to discard one.
void walkDrafts(Walk& walk, const std::vector<std::string>& images, const QString& frame)
{
    auto store = walk.container().read(shopStoreProvider);
    test::runTask(store->saveDraft("1", "return", Json{{"rental_id", "3001"}, {"condition", "GOOD"}},
                                   withMarkup("Return · RN-PN-1001", images)));
    test::runTask(store->saveDraft("1", "payment",
                                   Json{{"rental_id", "3002"}, {"purpose", "DEPOSIT"}, {"method", "UPI"}},
                                   withMarkup("Payment · DEPOSIT", images)));
    walk.container().invalidate(draftsProvider);
    walk.container().notifier(destinationProvider).setState(ShopDestination::rentals);
    walk.check(frame + QStringLiteral(" drafts waiting"));
    control(walk.root(), QStringLiteral("sync_drafts")).click();
    walk.check(frame + QStringLiteral(" drafts sent"));
    if (control(walk.root(), QStringLiteral("draft_discard")).exists()) {
        control(walk.root(), QStringLiteral("draft_discard")).click();
        walk.check(frame + QStringLiteral(" draft discard prompt"));
        control(walk.root(), QStringLiteral("draft_discard_cancel")).click();
    }
}

// The counter's pages from the dashboard's quick actions: a rent-out picked and made, a rent-in
// picked, a new customer saved under a marked-up name, a machine looked up; then the assistant.
void walkCounter(Walk& walk, const QString& frame)
{
    KelbrookApp& root = walk.root();
    walk.container().notifier(destinationProvider).setState(ShopDestination::dashboard);
    walk.check(frame + QStringLiteral(" dashboard"));

    auto firstHandoff = [&] {
        for (const QString& key : test::keysWithPrefix(root, QStringLiteral("handoff_")))
            if (key.size() > 8 && key.at(8).isDigit())
                return key;
        return QString();
    };
    control(root, QStringLiteral("quick_rent_out")).click();
    walk.check(frame + QStringLiteral(" rent out"));
    if (const QString rental = firstHandoff(); !rental.isEmpty()) {
        control(root, rental).click();
        walk.check(frame + QStringLiteral(" rent out picked"));
        control(root, QStringLiteral("agreement_accepted")).click();
        control(root, QStringLiteral("deposit_received")).click();
        control(root, QStringLiteral("rent_out_submit")).click();
        walk.check(frame + QStringLiteral(" rent out done"));
    }
    walk.popAll();

    control(root, QStringLiteral("quick_rent_in")).click();
    walk.check(frame + QStringLiteral(" rent in"));
    if (const QString rental = firstHandoff(); !rental.isEmpty()) {
        control(root, rental).click();
        walk.check(frame + QStringLiteral(" rent in picked"));
    }
    walk.popAll();

    control(root, QStringLiteral("quick_new_customer")).click();
    walk.settle();
    control(root, QStringLiteral("customer_name")).type(QStringLiteral("<b>Asha</b> <img src=\"x.png\"> Patil"));
    control(root, QStringLiteral("customer_mobile")).type(QStringLiteral("90000 12345"));
    control(root, QStringLiteral("customer_save")).click();
    walk.check(frame + QStringLiteral(" new customer saved"));
    walk.popAll();

    control(root, QStringLiteral("quick_scan")).click();
    walk.settle();
    control(root, QStringLiteral("scan_query")).type(QStringLiteral("EQ-PN-000"));
    control(root, QStringLiteral("scan_lookup")).click();
    walk.check(frame + QStringLiteral(" scan"));
    walk.checkFirstRecordDetails(frame + QStringLiteral(" scan"));
    walk.popAll();

    walk.container().notifier(destinationProvider).setState(ShopDestination::ask);
    walk.settle();
    control(root, QStringLiteral("ask_query")).type(QStringLiteral("drill"));
    control(root, QStringLiteral("ask_submit")).click();
    walk.check(frame + QStringLiteral(" ask"));
}

// Every page of the platform frame the operator may see, with its first record's details.
void walkPlatformPages(Walk& walk, const std::vector<std::string>& permissions)
{
    for (const PlatformDestination destination : PlatformDestination::visible(permissions)) {
        walk.container().notifier(platformDestinationProvider).setState(destination);
        const QString step = QStringLiteral("platform ") + nameOf(destination.name());
        walk.check(step);
        walk.checkFirstRecordDetails(step);
    }
}

std::vector<std::string> permissionsOf(const char* account)
{
    return test::SandboxShop::account(account)["platform_permissions"].get<std::vector<std::string>>();
}

void expectNoMarkupRead(const Walk& walk, int minimumSteps)
{
    EXPECT_GE(walk.steps(), minimumSteps);
    EXPECT_TRUE(walk.findings().isEmpty()) << walk.findings().join(QLatin1Char('\n')).toStdString();
}

constexpr QSize wide{1280, 860};
constexpr QSize narrow{400, 860};

class ServiceTextWalk : public ::testing::Test {
protected:
    static Json markedUpSeed()
    {
        Json seed = test::SandboxShop::seed();
        addMarkup(seed, std::string(), {"/nonexistent/kelbrook-walk.png"});
        return seed;
    }
};

TEST_F(ServiceTextWalk, TheShopFrameShowsMarkedUpTextsAsWritten)
{
    test::SandboxShop shop(markedUpSeed());
    for (const QSize size : {wide, narrow}) {
        SCOPED_TRACE(size.width());
        Walk walk(shop.baseUrl(), size);
        walk.signIn(test::oneShopAccount, test::SandboxShop::password(test::oneShopAccount));
        walkShopPages(walk);
        walkDraftForms(walk, QStringLiteral("shop"));
        walkDrafts(walk, {"/nonexistent/kelbrook-walk.png"}, QStringLiteral("shop"));
        walkCounter(walk, QStringLiteral("shop"));
        expectNoMarkupRead(walk, 30);
        shop.service().reset();
    }
}

TEST_F(ServiceTextWalk, TheShopChoiceShowsMarkedUpNamesAsWritten)
{
    test::SandboxShop shop(markedUpSeed());
    Walk walk(shop.baseUrl(), wide);
    walk.signIn(test::twoShopAccount, test::SandboxShop::password(test::twoShopAccount));
    walk.check(QStringLiteral("choose shop"));
    expectNoMarkupRead(walk, 1);
}

TEST_F(ServiceTextWalk, ThePlatformFrameShowsMarkedUpTextsAsWritten)
{
    test::SandboxShop shop(markedUpSeed());
    for (const QSize size : {wide, narrow}) {
        SCOPED_TRACE(size.width());
        Walk walk(shop.baseUrl(), size);
        walk.signIn(test::fullOperatorAccount, test::SandboxShop::password(test::fullOperatorAccount));
        walkPlatformPages(walk, permissionsOf(test::fullOperatorAccount));
        expectNoMarkupRead(walk, 9);
    }
}

// Keeps this program's memory within 4 GiB, so that a label reading /dev/zero ends this test with
// std::bad_alloc instead of taking the machine's memory. (The address sanitizer maps far more than
// that for itself and bounds each allocation on its own.)
void boundMemory()
{
#if !defined(__SANITIZE_ADDRESS__)
    const rlim_t limit = rlim_t(4) << 30;
    const rlimit bound{limit, limit};
    if (setrlimit(RLIMIT_DATA, &bound) != 0)
        ADD_FAILURE() << "could not bound the test's memory";
#endif
}

// A service that signs in with marked-up names and refuses everything else with a marked-up message
// whose images are a FIFO (opening it blocks until someone writes) and /dev/zero (endless).
class RefusingService {
public:
    RefusingService()
    {
        const QByteArray fifo = QDir(_folder.path()).filePath(QStringLiteral("fifo")).toLocal8Bit();
        if (mkfifo(fifo.constData(), 0600) != 0)
            ADD_FAILURE() << "no FIFO for the test";
        images = {"/dev/zero", fifo.toStdString()};
        const Json refusal{{"message", withMarkup("Refused", images)}};
        Json company = Json::object();
        company["id"] = 1;
        company["name"] = withMarkup("Sharma Tools", images);
        const Json shopLogin =
            loginAnswer("shop-token", withMarkup("Priya", images), Json::array({company}), Json::array());
        const Json platformLogin =
            loginAnswer("platform-token", withMarkup("Anita", images), Json::array(), Json(allPermissions()));
        _server.setHandler([=](const test::RecordedRequest& request) {
            if (request.path.ends_with("/auth/login") && request.body.find("clerk@") != std::string::npos)
                return test::ScriptedResponse{200, shopLogin.dump()};
            if (request.path.ends_with("/auth/login") && request.body.find("operator@") != std::string::npos)
                return test::ScriptedResponse{200, platformLogin.dump()};
            // A payment draft waits with the message (400); the rest is refused for good (422).
            if (request.path.ends_with("/sync/drafts") && request.body.find("\"payment\"") != std::string::npos)
                return test::ScriptedResponse{400, refusal.dump()};
            return test::ScriptedResponse{422, refusal.dump()};
        });
    }

    std::string baseUrl() const { return _server.baseUrl(); }

    static std::vector<std::string> allPermissions()
    {
        return {"platform.shops.manage", "platform.kyc.manage",      "platform.risk.manage",
                "platform.users.manage", "platform.settings.manage", "platform.audit.view"};
    }

    std::vector<std::string> images;

private:
    static Json loginAnswer(const std::string& token, const std::string& name, Json companies, Json permissions)
    {
        Json user = Json::object();
        user["id"] = 1;
        user["name"] = name;
        Json data = Json::object();
        data["access_token"] = token;
        data["refresh_token"] = "refresh-" + token;
        data["user"] = user;
        data["companies"] = std::move(companies);
        data["platform_permissions"] = std::move(permissions);
        Json answer = Json::object();
        answer["data"] = std::move(data);
        return answer;
    }

    QTemporaryDir _folder;
    test::LoopbackServer _server;
};

TEST_F(ServiceTextWalk, RefusalsNamingSpecialFilesAreShownAsWrittenOnEveryScreen)
{
    boundMemory();
    RefusingService service;
    {
        Walk walk(service.baseUrl(), wide);
        control(walk.root(), QStringLiteral("login_identifier")).type(QStringLiteral("someone@example.in"));
        control(walk.root(), QStringLiteral("login_password")).type(QStringLiteral("secret"));
        control(walk.root(), QStringLiteral("login_submit")).click();
        walk.check(QStringLiteral("sign-in refused"));
        EXPECT_TRUE(control(walk.root(), QStringLiteral("login_error")).text().startsWith("Refused <b>"));
        expectNoMarkupRead(walk, 1);
    }
    for (const QSize size : {wide, narrow}) {
        SCOPED_TRACE(size.width());
        Walk walk(service.baseUrl(), size);
        walk.signIn("clerk@example.in", "secret");
        walkShopPages(walk);
        walkDrafts(walk, service.images, QStringLiteral("refused shop"));
        walkCounter(walk, QStringLiteral("refused shop"));
        EXPECT_TRUE(control(walk.root(), QStringLiteral("error_message")).text().startsWith("Refused <b>"));
        expectNoMarkupRead(walk, 20);
    }
    for (const QSize size : {wide, narrow}) {
        SCOPED_TRACE(size.width());
        Walk walk(service.baseUrl(), size);
        walk.signIn("operator@example.in", "secret");
        walkPlatformPages(walk, RefusingService::allPermissions());
        expectNoMarkupRead(walk, 9);
    }
}

} // namespace
} // namespace kelbrook
