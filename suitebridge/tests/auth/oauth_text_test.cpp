/*
 * Checks the text helpers of the OAuth flow against fixed examples: reading a parameter from the
 * callback request path, scanning settings text for a refresh_token line or a client_id value,
 * building the consent address, listing scopes, making state tokens and wording callback errors.
 * The SettingsFile fixture then runs mark_refresh_token against real files in a private temporary
 * folder. Those tests check the bytes written, that a second run changes nothing, and that file
 * mode, symbolic links and missing folders are respected. Only the fixture holds shared state, and
 * it rebuilds its folder for every test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "auth/oauth.hpp"

namespace fs = std::filesystem;
using namespace suitebridge::auth;

namespace {

// One lookup: the request path, the parameter name and the decoded value, where nullopt means the
// parameter is absent rather than present but empty.
struct QueryCase {
  const char* url;
  const char* name;
  std::optional<std::string> expected;
};

// The query starts after the first "?" and is split at "&". The first piece whose raw key equals
// the name wins, and only its value is percent-decoded, so "%2D" and "%2d" both give "-" while "+"
// stays a plus.
TEST(CallbackQueryParam, DecodesTheFirstMatchingValue) {
  const QueryCase cases[] = {
      {"/callback?code=abc&state=s1", "code", "abc"},
      {"/callback?code=abc&state=s1", "state", "s1"},
      {"/callback", "code", std::nullopt},
      {"/callback?state=s1", "code", std::nullopt},
      {"/callback?state=a%2Db%2dc", "state", "a-b-c"},           // hyphens sent encoded
      {"/callback?code=4/0A+x%20y", "code", "4/0A+x y"},          // "+" is not a space
      {"/callback?code&code=second", "code", "second"},           // a piece without "=" is skipped
      {"/callback?code=first&code=second", "code", "first"},
      {"/callback?%63ode=x", "code", std::nullopt},               // keys are compared undecoded
      {"/callback?code=", "code", ""},
      {"/callback?code=a=b", "code", "a=b"},                      // split at the first "="
      {"/callback?code=%zz%4", "code", "%zz%4"},                  // broken escapes stay
      {"/callback?code=%FFok", "code", "\xEF\xBF\xBDok"},         // invalid UTF-8 is replaced
      {"/callback?code=%C3%A9", "code", "\xC3\xA9"},
      {"/callback?a=1?code=2", "code", std::nullopt},             // the query ends at the next "?"
      {"/callback?a=1?code=2", "a", "1"},
      {"/callback?error=access_denied&state=s", "error", "access_denied"},
  };
  // All rows share one assertion, so the streamed path and name identify which row failed.
  for (const auto& c : cases) {
    EXPECT_EQ(callback_query_param(c.url, c.name), c.expected) << c.url << " / " << c.name;
  }
}

// Only an unindented line that begins with "refresh_token:" counts, whether it ends in "\n",
// "\r\n" or the end of the text. A leading "#", leading spaces or a missing colon fail, and empty
// text has no such line.
TEST(SettingsText, RefreshTokenLineMustStartTheLine) {
  EXPECT_TRUE(has_refresh_token_line("client_id: x\nrefresh_token: \"[configured]\"\n"));
  EXPECT_TRUE(has_refresh_token_line("refresh_token:\r\n"));
  EXPECT_TRUE(has_refresh_token_line("refresh_token:"));
  EXPECT_FALSE(has_refresh_token_line("  refresh_token: x\n"));
  EXPECT_FALSE(has_refresh_token_line("# refresh_token: x\n"));
  EXPECT_FALSE(has_refresh_token_line("refresh_token x\n"));
  EXPECT_FALSE(has_refresh_token_line(""));
}

// Unlike the refresh_token check, spaces before "client_id:" are allowed. The value is trimmed,
// including U+00A0 and U+3000, and one pair of double quotes is removed. An empty value or the
// "[configured]" marker gives nothing, and a later client_id line is then never consulted.
TEST(SettingsText, ClientIdFromTheFirstClientIdLine) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"client_id: abc.apps\n", "abc.apps"},
      {"other: 1\n   client_id: \"quoted-id\"   \r\nclient_id: later\n", "quoted-id"},
      {"client_id: [configured]\nclient_id: real\n", std::nullopt},  // the first line decides
      {"client_id:\nclient_id: real\n", std::nullopt},
      {"client_id:client_id: doubled", "doubled"},
      {"client_id: \"\"\n", std::nullopt},
      {"client_id: \"[configured]\"\n", std::nullopt},
      {"client_id: \xC2\xA0spaced\xE3\x80\x80\n", "spaced"},  // Unicode white space is trimmed
      {"clientid: x\n", std::nullopt},
      {"", std::nullopt},
      {"client_id: \xFF\n", std::nullopt},  // not UTF-8: the file is not read
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(client_id_from_settings(text), expected) << text;
  }
}

// Strict encoding leaves only ASCII letters and digits, so even "-", ".", "_" and "~" become %2D,
// %2E, %5F and %7E, and each byte of a multibyte character gets its own escape. The address keeps
// a fixed order: client_id, redirect_uri, response_type=code, scope, access_type=offline,
// prompt=consent, state. Each caller value is strictly encoded, so the space in "openid email"
// becomes %20.
TEST(ConsentAddress, EncodesEveryByteButLettersAndDigits) {
  EXPECT_EQ(percent_encode_strict("a Z-9.:/_~"), "a%20Z%2D9%2E%3A%2F%5F%7E");
  EXPECT_EQ(percent_encode_strict("\xC3\xA9"), "%C3%A9");
  EXPECT_EQ(authorization_url("https://auth.example/o", "id 1", "http://127.0.0.1:8849/callback", "openid email",
                              "1b4e28ba-2fa1"),
            "https://auth.example/o?client_id=id%201&redirect_uri=http%3A%2F%2F127%2E0%2E0%2E1%3A8849%2Fcallback"
            "&response_type=code&scope=openid%20email&access_type=offline&prompt=consent&state=1b4e28ba%2D2fa1");
}

TEST(ConsentAddress, ScopesAreOpenidAndPrefixedNames) {
  auto scopes = oauth_scopes("https://p/");
  ASSERT_EQ(scopes.size(), 39u);
  EXPECT_EQ(std::set<std::string>(scopes.begin(), scopes.end()).size(), 39u);
  EXPECT_EQ(std::count(scopes.begin(), scopes.end(), "openid"), 1);
  EXPECT_EQ(std::count(scopes.begin(), scopes.end(), "https://p/script.metrics"), 1);
  EXPECT_EQ(std::count(scopes.begin(), scopes.end(), "https://p/gmail.settings.basic"), 1);
  for (const auto& s : scopes) EXPECT_TRUE(s == "openid" || s.starts_with("https://p/")) << s;
}

// A version 4 UUID has 36 characters, with hyphens at 8 and 13, the version digit "4" at 14 and a
// variant digit of 8, 9, a or b at 19. Every other character must be a digit or a lowercase hex
// letter, and two calls must differ.
TEST(ConsentAddress, StateTokenIsARandomVersion4Uuid) {
  const std::string a = new_state_token(), b = new_state_token();
  EXPECT_NE(a, b);
  for (const auto& s : {a, b}) {
    ASSERT_EQ(s.size(), 36u);
    EXPECT_EQ(s[8], '-');
    EXPECT_EQ(s[13], '-');
    EXPECT_EQ(s[14], '4');
    EXPECT_NE(std::string("89ab").find(s[19]), std::string::npos) << s;
    for (char c : s) EXPECT_TRUE(c == '-' || std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f'));
  }
}

// Both messages put a fixed prefix before the given detail, and the bind error also names the
// port.
TEST(CallbackErrors, Texts) {
  EXPECT_EQ(callback_bind_error(8849, "Address already in use").message,
            "Failed to start callback server on port 8849: Address already in use");
  EXPECT_EQ(callback_receive_error("boom").message, "Failed to receive callback: boom");
}

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the test name, so neither two tests nor two
    // concurrent runs share a folder.
    dir_ = fs::temp_directory_path() / ("sb-settings-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clearing first removes leftovers from an earlier run that stopped before TearDown.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = dir_ / "google-workspace-config.yaml";
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Binary mode writes "\r\n" and bytes that are not UTF-8 unchanged, and the cases below depend
  // on that.
  void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string read() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Returns bare file names, so a test can prove that no temporary file remained beside the
  // settings file.
  std::vector<fs::path> entries() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename());
    return out;
  }
  fs::path dir_, path_;
};

// A missing final newline is added before the marker. CRLF endings and bytes that are not UTF-8
// are kept, and an indented refresh_token line does not count as present. A second run must leave
// the file exactly as the first run left it.
TEST_F(SettingsFile, MarkerIsAppendedOnceKeepingEveryLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"client_id: abc", "client_id: abc\nrefresh_token: \"[configured]\"\n"},
      {"client_id: abc\r\nother: \xFF\xFE\n", "client_id: abc\r\nother: \xFF\xFE\nrefresh_token: \"[configured]\"\n"},
      {"  refresh_token: indented\n", "  refresh_token: indented\nrefresh_token: \"[configured]\"\n"},
      {"", "refresh_token: \"[configured]\"\n"},
  };
  for (const auto& [before, after] : cases) {
    write(before);
    ASSERT_TRUE(mark_refresh_token(path_).has_value());
    EXPECT_EQ(read(), after);
    ASSERT_TRUE(mark_refresh_token(path_).has_value());
    EXPECT_EQ(read(), after) << "a second run must not append again";
  }
  EXPECT_EQ(entries(), std::vector<fs::path>{path_.filename()}) << "no temporary file is left behind";
}

TEST_F(SettingsFile, ExistingRefreshTokenLineLeavesTheFileUntouched) {
  write("refresh_token: old\nclient_id: x");
  // Owner read and write only; the content must read back unchanged because an existing line means
  // nothing is written.
  fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(mark_refresh_token(path_).has_value());
  EXPECT_EQ(read(), "refresh_token: old\nclient_id: x");
}

// The file itself may be created, but a missing parent folder makes the call fail, and the folder
// is not created either.
TEST_F(SettingsFile, MissingFileIsCreatedButNotItsFolder) {
  ASSERT_TRUE(mark_refresh_token(path_).has_value());
  EXPECT_EQ(read(), "refresh_token: \"[configured]\"\n");
  EXPECT_FALSE(mark_refresh_token(dir_ / "absent" / "google-workspace-config.yaml").has_value());
  EXPECT_FALSE(fs::exists(dir_ / "absent"));
}

TEST_F(SettingsFile, UnreadableFileIsNeverReplaced) {
  fs::create_directory(path_);  // exists, but is no file that can be read
  // The call must fail and must leave the directory in place rather than replace it with a file.
  EXPECT_FALSE(mark_refresh_token(path_).has_value());
  EXPECT_TRUE(fs::is_directory(path_));
}

// Writing through a symbolic link must update the target, keep the link itself and keep the
// target's 0640 mode.
TEST_F(SettingsFile, KeepsModeAndSymbolicLink) {
  const fs::path real = dir_ / "real.yaml";
  std::ofstream(real) << "client_id: x\n";
  ::chmod(real.c_str(), 0640);
  fs::create_symlink(real, path_);
  ASSERT_TRUE(mark_refresh_token(path_).has_value());
  EXPECT_TRUE(fs::is_symlink(path_));
  EXPECT_EQ(read(), "client_id: x\nrefresh_token: \"[configured]\"\n");
  struct stat st{};
  ::stat(real.c_str(), &st);
  // Masking with 0777 keeps only the permission bits of st_mode.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

}  // namespace
