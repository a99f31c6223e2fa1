#include "records/description.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

using platform::Array;
using platform::Bytes;
using platform::Date;
using platform::Dictionary;
using platform::PropertyValue;
using platform::Uid;
using records::description;
using records::descriptionUnder;
using records::namesCredential;

namespace {

TEST(Descriptions, ShowEachKindOnOneLine) {
  const std::vector<std::pair<PropertyValue, std::string>> rows{
      {"text", "\"text\""},
      {"a \"b\" \\ \n\x7F", R"("a \"b\" \\ \x0a\x7f")"},
      {7, "7"},
      {-7, "-7"},
      {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
      {1.0, "1.0"},
      {0.1, "0.1"},
      {-0.0, "-0.0"},
      {1e300, "1e+300"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {true, "true"},
      {false, "false"},
      {Date{1.5}, "<date: 1.5 s since 2001>"},
      {Bytes(20), "<data: 20 bytes>"},
      {Uid{3}, "<uid: 3>"},
      {Array{}, "()"},
      {Array{1, "a"}, R"((1, "a"))"},
      {Dictionary{}, "{}"},
      {Dictionary{{"Plain1", 1}, {"two words", Array{}}, {"", 2}}, R"({Plain1 = 1; "two words" = (); "" = 2})"},
  };
  for (const auto& [value, expected] : rows) EXPECT_EQ(description(value), expected);
}

TEST(Descriptions, HideCredentials) {
  const Dictionary account{{"Username", "anna"}, {"Password", "s3cret"}, {"OAuth Token", Dictionary{{"v", "s3cret"}}}};
  EXPECT_EQ(description(account), R"({Username = "anna"; Password = <hidden>; "OAuth Token" = <hidden>})");
  EXPECT_EQ(description(PropertyValue{Array{account}}).find("s3cret"), std::string::npos);
}

TEST(Descriptions, TakeAKeyForACredentialByTheWordsInIt) {
  for (const char* const key :
       {"password", "PASSWORD", "IMAP Password", "pass-code",  "Auth_Token",  "clientSecret", "private key",
        "APIKey",   "Cookies",  "PinCode",       "Master Key", "KeyMaterial", "Bearer",       "OAuthState",
        "pw",       "PW",       "userPw",        "user_pw",    "dbpwd",       "Pass",         "IMAPPass",
        "pass.1",   "Pin",      "PIN",           "PINNumber",  "devicePin",   "otp",          "OTPSeed",
        "otpauth",  "Session",  "sessionid",     "Session-ID", "JSESSIONID"}) {
    EXPECT_TRUE(namesCredential(key)) << key;
  }
  for (const char* const key : {"",
                                "Username",
                                "Login_Key",
                                "CalDAV_Server_Key",
                                "CalDAV_PrincipalPath_Key",
                                "Hostname",
                                "Compass",
                                "Bypass",
                                "Passive",
                                "Spinner",
                                "Pins",
                                "Shipping",
                                "Sessions",
                                "ActiveSessions",
                                "Option",
                                "Stop",
                                "Laptop",
                                "PowerWord",
                                "OpWord",
                                "Pwn"}) {
    EXPECT_FALSE(namesCredential(key)) << key;
  }
}

TEST(Descriptions, HideTheUserPartOfEveryURLInAText) {
  const std::vector<std::pair<std::string, std::string>> rows{
      {"https://june:s3cret@host/path", "https://<hidden>@host/path"},
      {"see imap://s3cret@a, https://x:y@z@b?q=1", "see imap://<hidden>@a, https://<hidden>@b?q=1"},
      {"https://host/june@home", "https://host/june@home"},
      {"june@host", "june@host"},
      {"://@", "://<hidden>@"},
      {"://", "://"}};
  for (const auto& [text, shown] : rows) {
    EXPECT_EQ(records::withoutUserParts(text), shown);
    EXPECT_EQ(description(PropertyValue{Array{text}}), "(\"" + shown + "\")");
    EXPECT_EQ(records::presentable("URL", Dictionary{{"Deep", text}}), (PropertyValue{Dictionary{{"Deep", shown}}}));
  }
}

TEST(Descriptions, UnderAKeyThatNamesACredentialIsHidden) {
  EXPECT_EQ(descriptionUnder("Password", "secret"), "<hidden>");
  EXPECT_EQ(descriptionUnder("Port", 993), "993");
}

TEST(Descriptions, LeavesOfAValueWhatMayBeShown) {
  const Dictionary value{{"Token", "secret"}, {"Blob", Bytes{1, 2}}, {"Ports", Array{1, Dictionary{{"Cookie", 2}}}}};
  const Dictionary shown{
      {"Token", "<hidden>"}, {"Blob", "<data: 2 bytes>"}, {"Ports", Array{1, Dictionary{{"Cookie", "<hidden>"}}}}};
  EXPECT_EQ(records::presentable("Settings", value), PropertyValue{shown});
  EXPECT_EQ(records::presentable("Secrets", value), PropertyValue{"<hidden>"});
}

}  // namespace
