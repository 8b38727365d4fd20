/*
 * Tests ShopLogin::parse and the two session types built from it. parse reads both tokens, a user
 * name, a list of companies and a filtered list of platform permissions from a login answer, and
 * throws ApiException with status 500 when either token is missing, empty or not a string. The
 * other members are read leniently: wrong shapes give empty values, and scalars are turned into
 * text. ShopSession::fromLogin and PlatformSession::fromLogin then copy parts of a parsed login
 * into a session; loginWith supplies the two required tokens so each test varies only the extra
 * members.
 */
#include "core/api/shop_session.h"

#include "core/api/api_exception.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kelbrook;

namespace {

// extraMembers is appended right after the refresh token inside the object, so it must be empty or
// begin with a comma.
Json loginWith(const char* extraMembers)
{
    // For example, loginWith(R"(,"user":null)") gives
    // {"access_token":"acc-1","refresh_token":"ref-1","user":null}.
    return Json::parse(std::string(R"({"access_token":"acc-1","refresh_token":"ref-1")") + extraMembers + "}");
}

} // namespace

TEST(ShopLoginParse, ReadsAFullLoginInOrder)
{
    // Company ids become text, so "c-2" stays as it is and 7 becomes "7"; the slug is dropped.
    const ShopLogin login = ShopLogin::parse(Json::parse(R"({
        "access_token": "acc-1", "refresh_token": "ref-1", "expires_in": 3600,
        "user": {"id": 9, "name": "Asha Rao"},
        "companies": [{"id": "c-2", "name": "Kelbrook Pune", "slug": "pune"}, {"id": 7, "name": "Kelbrook Goa"}],
        "platform_permissions": []})"));
    EXPECT_EQ(login.accessToken, "acc-1");
    EXPECT_EQ(login.refreshToken, "ref-1");
    EXPECT_EQ(login.userName, "Asha Rao");
    // The second company shows that a numeric id is read as text.
    EXPECT_EQ(login.companies, (std::vector<ShopCompany>{{"c-2", "Kelbrook Pune"}, {"7", "Kelbrook Goa"}}));
    EXPECT_TRUE(login.platformPermissions.empty());
    EXPECT_FALSE(login.isPlatform());
}

TEST(ShopLoginParse, FailsWithoutBothTokens)
{
    // Covers a missing token, an empty token, and tokens that are null, a number, an array or an
    // object, plus a top-level array.
    const char* const bodies[] = {
        R"({"refresh_token":"r"})",
        R"({"access_token":"a"})",
        R"({"access_token":"a","refresh_token":""})", // a good access token does not save an empty refresh token
        R"({"access_token":"","refresh_token":"r"})",
        R"({"access_token":null,"refresh_token":"r"})",
        R"({"access_token":12,"refresh_token":"r"})",
        R"({"access_token":"a","refresh_token":["r"]})",
        R"({"access_token":"a","refresh_token":{"token":"r"}})",
        R"([])",
    };
    // ADD_FAILURE keeps the loop going, so every body is tried.
    for (const char* body : bodies) {
        try {
            ShopLogin::parse(Json::parse(body));
            ADD_FAILURE() << body << " was accepted";
        } catch (const ApiException& e) {
            EXPECT_EQ(e.status(), 500) << body;
            EXPECT_EQ(e.message(), "The shop returned an unexpected response.") << body;
        }
    }
}

TEST(ShopLoginParse, TurnsTheUserNameIntoText)
{
    // A user that is not an object, or a name that is missing or null, gives an empty name. A
    // string is kept as it is; other scalars are written as JSON text, so 1e300 reads "1e+300" and
    // 18446744073709551615 keeps every digit; an array is dumped compact.
    const struct {
        const char* members;
        std::string userName;
    } cases[] = {
        {"", ""},
        {R"(,"user":"Asha")", ""},
        {R"(,"user":["Asha"])", ""},
        {R"(,"user":null)", ""},
        {R"(,"user":{})", ""},
        {R"(,"user":{"name":null})", ""},
        {R"(,"user":{"name":"Asha"})", "Asha"},
        {R"(,"user":{"name":""})", ""},
        {R"(,"user":{"name":42})", "42"},
        {R"(,"user":{"name":-7})", "-7"},
        {R"(,"user":{"name":18446744073709551615})", "18446744073709551615"},
        {R"(,"user":{"name":2.5})", "2.5"},
        {R"(,"user":{"name":1e300})", "1e+300"},
        {R"(,"user":{"name":true})", "true"},
        {R"(,"user":{"name":["A","B"]})", R"(["A","B"])"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShopLogin::parse(loginWith(c.members)).userName, c.userName) << c.members;
}

TEST(ShopLoginParse, KeepsCompaniesWithIdAndName)
{
    // Only objects whose id and name are both present and not null are kept, in order. Extra
    // members such as slug and city are ignored.
    const ShopLogin login = ShopLogin::parse(loginWith(R"(,"companies":[
        {"id": 1, "name": "One"},
        {"id": "2", "slug": "two"},
        "three",
        {"id": null, "name": "Four"},
        {"name": "Five"},
        {"id": 6, "name": null},
        [7, "Seven"],
        {"id": "8", "name": "Eight", "slug": "eight", "city": "Pune"},
        {"id": 9007199254740993, "name": 10},
        {"id": 1.5, "name": false}
    ])"));
    // 9007199254740993 is 2^53 + 1 and survives digit for digit, so the id is not passed through a
    // double; the name 10, the id 1.5 and the name false are written as text.
    EXPECT_EQ(login.companies,
              (std::vector<ShopCompany>{{"1", "One"}, {"8", "Eight"}, {"9007199254740993", "10"}, {"1.5", "false"}}));

    // A "companies" value that is not an array gives an empty list, not an error.
    for (const char* other : {R"(,"companies":{"id":1,"name":"One"})", R"(,"companies":"One")", R"(,"companies":null)"})
        EXPECT_TRUE(ShopLogin::parse(loginWith(other)).companies.empty()) << other;
}

TEST(ShopLoginParse, PlatformPermissionsDecidePlatformLogins)
{
    // The list mixes strings, a number, null, an object, a differently cased string and a string
    // where "platform." is not at the start.
    const ShopLogin platform = ShopLogin::parse(loginWith(R"(,"companies":[{"id":1,"name":"One"}],
        "platform_permissions":["platform.shops", "shops.read", 5, null, "Platform.users", "platform.", "xplatform.kyc",
                                {"p":"platform.x"}, "platform.audit"])"));
    // Only strings that begin with "platform.", case-sensitive, are kept; "platform." on its own
    // counts.
    EXPECT_EQ(platform.platformPermissions,
              (std::vector<std::string>{"platform.shops", "platform.", "platform.audit"}));
    // Here isPlatform follows the filtered list: it is true with three entries kept and false in
    // the cases below, where nothing is kept.
    EXPECT_TRUE(platform.isPlatform());
    EXPECT_EQ(platform.companies.size(), 1u); // companies are still read

    EXPECT_FALSE(ShopLogin::parse(loginWith(R"(,"platform_permissions":"platform.shops")")).isPlatform());
    EXPECT_FALSE(ShopLogin::parse(loginWith(R"(,"platform_permissions":{"a":"platform.shops"})")).isPlatform());
    EXPECT_FALSE(ShopLogin::parse(loginWith(R"(,"platform_permissions":["PLATFORM.SHOPS"])")).isPlatform());
    // A null Json gives no permissions rather than an error.
    EXPECT_TRUE(ShopLogin::_permissions(Json()).empty());
}

TEST(Sessions, AreMadeFromTheLogin)
{
    const ShopLogin login = ShopLogin::parse(loginWith(R"(,"user":{"name":"Asha"},
        "companies":[{"id":1,"name":"One"},{"id":2,"name":"Two"}],"platform_permissions":["platform.kyc"])"));

    // ShopSession takes the access token, the user name and the chosen company's id and name; the
    // refresh token goes into neither session.
    EXPECT_EQ(ShopSession::fromLogin(login, login.companies[1]), (ShopSession{"acc-1", "Asha", "2", "Two"}));
    EXPECT_EQ(PlatformSession::fromLogin(login), (PlatformSession{"acc-1", "Asha", {"platform.kyc"}}));
}
