/*
 * Tests the sign-in page against the sandbox shop, switching on the service's stall, refuse and
 * non-JSON faults to reach each outcome. The fixture types into the identifier and password fields
 * and clicks submit; outcome() then waits for the page's busy flag to clear and reads the error
 * line. The cases cover blank fields caught without sending anything, refusal and failure messages
 * that keep the typed texts, the three gate states a sign-in can lead to, the disabled form while
 * a request stalls, and signing in by keyboard alone.
 */
#include "core/session/gate_controller.h"
#include "features/auth/login_screen.h"
#include "support/ui/sandbox_container.h"
#include "support/ui/ui_driver.h"

#include <QLineEdit>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <variant>

namespace kelbrook {
namespace {

using test::control;
using test::SandboxShop;

class LoginScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        screen = std::make_unique<LoginScreen>(*container);
        test::showWindow(*screen, {800, 700});
    }
    void TearDown() override
    {
        screen.reset();
        shop.service().setFaults({}); // lets a stalled request end before the service stops
    }

    ShopGate gate() { return container->read(gateProvider); }
    // Types into both fields and clicks without waiting; callers that expect a request follow with
    // outcome().
    void signIn(const std::string& identifier, const std::string& password)
    {
        control(*screen, "login_identifier").type(QString::fromStdString(identifier));
        control(*screen, "login_password").type(QString::fromStdString(password));
        control(*screen, "login_submit").click();
    }
    // Waits for the attempt to end (busy cleared) and gives the error line, empty when none.
    QString outcome()
    {
        EXPECT_TRUE(test::waitUntil([&] { return !screen->busy(); }));
        return control(*screen, "login_error").text();
    }

    SandboxShop shop;
    // Declared after the shop, whose baseUrl its initialiser reads.
    std::unique_ptr<ProviderContainer> container = test::makeTestContainer(shop.baseUrl());
    std::unique_ptr<LoginScreen> screen;
};

// The identifier has focus when the page opens, so typing can start at once; the password field
// hides its text with the style's mask character.
TEST_F(LoginScreenTest, ShowsTheFormWithItsLabelsAndNoError)
{
    EXPECT_EQ(control(*screen, "login_submit").text(), "Sign in");
    EXPECT_TRUE(control(*screen, "login_submit").isEnabled());
    EXPECT_FALSE(control(*screen, "login_error").exists());
    EXPECT_EQ(control(*screen, "login_identifier").accessibleName(), "Email or mobile");
    EXPECT_EQ(control(*screen, "login_password").accessibleName(), "Password");
    EXPECT_EQ(control(*screen, "login_submit").accessibleName(), "Sign in");
    auto* password = qobject_cast<QLineEdit*>(control(*screen, "login_password").widget());
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password), 0x2022);
    EXPECT_TRUE(control(*screen, "login_identifier").hasFocus());
}

// Stalling the service means any sent request would leave the page busy, so busy staying false
// proves that blanks are caught before sending. Tabs, no-break spaces and ideographic spaces alone
// count as empty, and the identifier is checked first.
TEST_F(LoginScreenTest, EmptyFieldsAreCaughtBeforeAnythingIsSent)
{
    struct Case {
        const char* identifier;
        const char* password;
        const char* error;
    };
    const Case cases[] = {
        {"", "", "Enter an email or a mobile number."},
        {" \t\u00a0\u3000 ", "Counter#Pune2026", "Enter an email or a mobile number."},
        {"counter@sharma-tools.in", "", "Enter the password."},
    };
    shop.service().setFaults({.stall = true}); // anything sent would leave the screen busy
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        signIn(c.identifier, c.password);
        EXPECT_FALSE(screen->busy());
        EXPECT_EQ(control(*screen, "login_error").text(), c.error);
        EXPECT_TRUE(std::holds_alternative<ShopSignedOut>(gate()));
    }
}

// The error line takes no new space, so neither the first field nor the button moves. Focus goes
// to the first field still empty: the identifier, then the password.
TEST_F(LoginScreenTest, AnErrorAppearsWithoutMovingTheFormAndTheFocusGoesWhereTypingIsDue)
{
    QWidget* identifier = control(*screen, "login_identifier").widget();
    QWidget* button = control(*screen, "login_submit").widget();
    const int identifierTop = identifier->mapTo(screen.get(), QPoint()).y();
    const int buttonTop = button->mapTo(screen.get(), QPoint()).y();
    control(*screen, "login_submit").click();
    ASSERT_EQ(control(*screen, "login_error").text(), "Enter an email or a mobile number.");
    QCoreApplication::processEvents();
    EXPECT_EQ(identifier->mapTo(screen.get(), QPoint()).y(), identifierTop);
    EXPECT_EQ(button->mapTo(screen.get(), QPoint()).y(), buttonTop);
    EXPECT_TRUE(control(*screen, "login_identifier").hasFocus());

    control(*screen, "login_identifier").type("counter@sharma-tools.in");
    control(*screen, "login_submit").click();
    ASSERT_EQ(control(*screen, "login_error").text(), "Enter the password.");
    EXPECT_TRUE(control(*screen, "login_password").hasFocus());
}

// Each failure keeps both fields as typed and the gate signed out. A password with blanks around
// it is sent as typed, so the service refuses it.
TEST_F(LoginScreenTest, RefusedAndFailedSignInsShowTheirMessageAndKeepTheTypedTexts)
{
    struct Case {
        const char* name;
        SandboxFaults faults;
        std::string identifier;
        std::string password;
        const char* error;
    };
    const std::string password = SandboxShop::password(test::oneShopAccount);
    const Case cases[] = {
        {"wrong password",
         {},
         test::oneShopAccount,
         "Counter#Pune2025",
         "The email, mobile number or password is not right."},
        {"password with blanks is sent as typed",
         {},
         test::oneShopAccount,
         " " + password + " ",
         "The email, mobile number or password is not right."},
        {"account without shops",
         {},
         test::noShopAccount,
         SandboxShop::password(test::noShopAccount),
         "This account is not on a shop."},
        {"shop unreachable", {.refuse = true}, test::oneShopAccount, password, "The shop could not be reached."},
        {"answer that is not JSON",
         {.notJson = true},
         test::oneShopAccount,
         password,
         "The shop returned an unexpected response."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shop.service().setFaults(c.faults);
        signIn(c.identifier, c.password);
        EXPECT_EQ(outcome(), c.error);
        EXPECT_EQ(control(*screen, "login_submit").text(), "Sign in");
        EXPECT_TRUE(control(*screen, "login_submit").isEnabled());
        EXPECT_EQ(control(*screen, "login_identifier").text().toStdString(), c.identifier);
        EXPECT_EQ(control(*screen, "login_password").text().toStdString(), c.password);
        EXPECT_TRUE(std::holds_alternative<ShopSignedOut>(gate()));
    }
}

// A padded identifier still signs in, and a mobile number works as an identifier. Each account
// lands in its own gate state: one shop signs in, two shops lead to the choice, and the audit
// operator gets a platform session with its one permission.
TEST_F(LoginScreenTest, EachKindOfAccountMovesTheGateItsWay)
{
    signIn("  " + std::string(test::oneShopAccount) + "\t", SandboxShop::password(test::oneShopAccount));
    EXPECT_EQ(outcome(), "");
    ASSERT_TRUE(std::holds_alternative<ShopSignedIn>(gate()));
    EXPECT_EQ(std::get<ShopSignedIn>(gate()).session.companyName, SandboxShop::shopName(1));

    signIn("+919822022222", SandboxShop::password(test::twoShopAccount)); // by mobile number
    EXPECT_EQ(outcome(), "");
    ASSERT_TRUE(std::holds_alternative<ShopChooseCompany>(gate()));
    EXPECT_EQ(std::get<ShopChooseCompany>(gate()).login.companies.size(), 2u);

    signIn(test::auditOperatorAccount, SandboxShop::password(test::auditOperatorAccount));
    EXPECT_EQ(outcome(), "");
    ASSERT_TRUE(std::holds_alternative<PlatformSignedIn>(gate()));
    EXPECT_EQ(std::get<PlatformSignedIn>(gate()).session.permissions, std::vector<std::string>{"platform.audit.view"});
}

// While the stalled request is out, the button reads Signing in, all three controls are disabled,
// and neither Return nor a click starts another attempt.
TEST_F(LoginScreenTest, WhileBusyTheFormIsDisabledAndEnterDoesNothing)
{
    shop.service().setFaults({.stall = true});
    signIn(test::oneShopAccount, SandboxShop::password(test::oneShopAccount));
    ASSERT_TRUE(screen->busy());
    EXPECT_EQ(control(*screen, "login_submit").text(), "Signing in");
    EXPECT_FALSE(control(*screen, "login_submit").isEnabled());
    EXPECT_FALSE(control(*screen, "login_identifier").isEnabled());
    EXPECT_FALSE(control(*screen, "login_password").isEnabled());
    control(*screen, "login_password").press(Qt::Key_Return);
    control(*screen, "login_submit").click();
    EXPECT_TRUE(screen->busy());

    // Clearing the fault lets the stalled request finish and sign in.
    shop.service().setFaults({});
    EXPECT_EQ(outcome(), "");
    EXPECT_TRUE(std::holds_alternative<ShopSignedIn>(gate()));
    EXPECT_EQ(control(*screen, "login_submit").text(), "Sign in");
}

// Typing leaves the old error in place; only the next submit validates again.
TEST_F(LoginScreenTest, AnErrorStaysWhileEditingAndChangesOnlyAtTheNextSubmit)
{
    signIn("", "x");
    EXPECT_EQ(control(*screen, "login_error").text(), "Enter an email or a mobile number.");
    control(*screen, "login_identifier").type("counter@sharma-tools.in");
    EXPECT_EQ(control(*screen, "login_error").text(), "Enter an email or a mobile number.");
    control(*screen, "login_password").type("");
    control(*screen, "login_submit").click();
    EXPECT_EQ(control(*screen, "login_error").text(), "Enter the password.");
}

// Return in the identifier moves to the password rather than submitting, and Space presses the
// focused button. After the failure, Ctrl+A selects the wrong password so the newly typed one
// replaces it.
TEST_F(LoginScreenTest, SignInWorksFromTheKeyboardAlone)
{
    ASSERT_TRUE(control(*screen, "login_identifier").hasFocus());
    QTest::keyClicks(test::focusedWidget(), QString::fromUtf8(test::oneShopAccount));
    test::pressKey(Qt::Key_Return); // moves on to the password
    ASSERT_TRUE(control(*screen, "login_password").hasFocus());
    QTest::keyClicks(test::focusedWidget(), "wrong");
    test::pressKey(Qt::Key_Tab);
    ASSERT_TRUE(control(*screen, "login_submit").hasFocus());
    test::pressKey(Qt::Key_Space); // the focused button
    EXPECT_EQ(outcome(), "The email, mobile number or password is not right.");

    // Back to the password (focus returns there after a failure), fix it, Enter submits.
    ASSERT_TRUE(test::waitUntil([&] { return control(*screen, "login_password").hasFocus(); }));
    test::pressKey(Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(test::focusedWidget(), QString::fromStdString(SandboxShop::password(test::oneShopAccount)));
    test::pressKey(Qt::Key_Return);
    EXPECT_EQ(outcome(), "");
    EXPECT_TRUE(std::holds_alternative<ShopSignedIn>(gate()));
}

} // namespace
} // namespace kelbrook
