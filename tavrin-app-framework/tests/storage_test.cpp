// Storage folders: which folder the environment selects, and what gets created.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tavrin/runtime.hpp"
#include "tavrin/storage.hpp"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

using Vars = std::map<std::string, std::string>;

// Builds an EnvReader over a copy of `vars`, so the reader stays valid after the map is gone. A
// missing name gives nullopt, while a name mapped to "" gives an empty string; the "HOME empty"
// and "HOME unset" cases rely on that difference.
EnvReader env_of(const Vars& vars) {
  return [vars](const std::string& name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// Stands in for the password-database lookup: each call returns the captured value unchanged.
auto passwd_of(std::optional<std::string> home) {
  return [home] { return home; };
}

TEST(StorageFolders, HomeFolder) {
  struct Case {
    const char* name;
    Vars vars;
    std::optional<std::string> passwd;
    std::optional<fs::path> home;
  };
  // HOME is used when set and non-empty. An empty or missing HOME falls back to the password
  // entry. An empty password entry counts as no home, just like a missing one.
  const Case cases[] = {
      {"HOME set", {{"HOME", "/Users/someone"}}, "/home/pw", fs::path("/Users/someone")},
      {"HOME empty", {{"HOME", ""}}, "/home/pw", fs::path("/home/pw")},
      {"HOME unset", {}, "/home/pw", fs::path("/home/pw")},
      {"password database empty", {}, "", std::nullopt},
      {"no home anywhere", {}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(find_home(env_of(c.vars), passwd_of(c.passwd)), c.home) << c.name;
  }
}

TEST(StorageFolders, ApplicationDataFolder) {
  struct Case {
    const char* name;
    Vars vars;
    std::optional<fs::path> home;
    fs::path folder;
  };
  const fs::path home = "/Users/someone";
  // TAVRIN_APP_DATA_DIR wins over everything, even when empty, and an empty value yields an empty
  // path. Otherwise TAVRIN_APP_ID is joined under home's application-support folder, or under
  // /tmp/vexa/apps when there is no home. An absolute id replaces the base, as path joining does.
  // With no id at all the result is /tmp/tavrin/apps/unknown, even when home is known.
  const Case cases[] = {
      {"named by the host", {{"TAVRIN_APP_DATA_DIR", "/data/x"}, {"TAVRIN_APP_ID", "notes"}}, home,
       "/data/x"},
      {"named empty", {{"TAVRIN_APP_DATA_DIR", ""}}, home, ""},
      {"id under home", {{"TAVRIN_APP_ID", "notes"}}, home,
       "/Users/someone/Library/Application Support/com.quillfernsystems.Vexa/apps/notes"},
      {"id without home", {{"TAVRIN_APP_ID", "notes"}}, std::nullopt, "/tmp/vexa/apps/notes"},
      {"absolute id replaces the base", {{"TAVRIN_APP_ID", "/srv/x"}}, home, "/srv/x"},
      {"nothing set", {}, home, "/tmp/tavrin/apps/unknown"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_app_data_dir(env_of(c.vars), c.home), c.folder) << c.name;
  }
}

TEST(StorageFolders, DocumentsFolder) {
  struct Case {
    const char* name;
    Vars vars;
    std::optional<fs::path> home;
    fs::path folder;
  };
  const fs::path home = "/Users/someone";
  const fs::path data = "/data/app";
  // TAVRIN_DOCUMENTS_DIR wins. Next, TAVRIN_APP_NAME goes under home's Documents folder. With no
  // name, or no home, the result is `data`/documents.
  const Case cases[] = {
      {"named by the host", {{"TAVRIN_DOCUMENTS_DIR", "/docs"}, {"TAVRIN_APP_NAME", "Player"}}, home,
       "/docs"},
      {"name under home", {{"TAVRIN_APP_NAME", "Player"}}, home,
       "/Users/someone/Documents/Vexa/documents/Player"},
      {"name without home", {{"TAVRIN_APP_NAME", "Player"}}, std::nullopt, "/data/app/documents"},
      {"nothing set", {}, home, "/data/app/documents"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_documents_dir(env_of(c.vars), c.home, data), c.folder) << c.name;
  }
}

TEST(StorageFolders, VariablesThatAreNotUtf8CountAsUnset) {
  // A value that is not UTF-8 must read as unset, while a plain value next to it still reads
  // through.
  ASSERT_EQ(::setenv("TAVRIN_STORAGE_TEST_BAD", "\xff\xfe", 1), 0);
  ASSERT_EQ(::setenv("TAVRIN_STORAGE_TEST_GOOD", "ok", 1), 0);
  EXPECT_EQ(process_env("TAVRIN_STORAGE_TEST_BAD"), std::nullopt);
  EXPECT_EQ(process_env("TAVRIN_STORAGE_TEST_GOOD"), "ok");
  ::unsetenv("TAVRIN_STORAGE_TEST_BAD");
  ::unsetenv("TAVRIN_STORAGE_TEST_GOOD");
}

class StorageOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name carries the process id and the test name, so concurrent runs and separate
    // tests never share a folder. remove_all clears anything left by an earlier crash.
    root_ = fs::temp_directory_path() /
            ("tavrin-storage-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    // Owner rights come back first because UnwritableFolderDoesNotFail leaves root_ read-only, and
    // remove_all could not delete its entries otherwise. The error_code overloads keep teardown
    // from throwing.
    fs::permissions(root_, fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }
  fs::path root_;
};

TEST_F(StorageOnDisk, ApplicationDataFolderGetsItsSubfolders) {
  prepare_app_data_dir(root_ / "app");
  for (const char* sub : {"databases", "files", "cache"}) {
    EXPECT_TRUE(fs::is_directory(root_ / "app" / sub)) << sub;
  }
}

TEST_F(StorageOnDisk, UnwritableFolderDoesNotFail) {
  fs::create_directories(root_);
  // With only read and exec rights, creating `app` fails. prepare_app_data_dir must absorb that,
  // and enable_documents_dir still returns the app/documents path even though it cannot create it.
  fs::permissions(root_, fs::perms::owner_read | fs::perms::owner_exec);
  prepare_app_data_dir(root_ / "app");  // must not throw
  GuestRuntime runtime;
  runtime.app_data_dir = root_ / "app";
  EXPECT_EQ(enable_documents_dir(runtime, env_of({})), root_ / "app" / "documents");
}

TEST_F(StorageOnDisk, DocumentsFolderIsSettledOnce) {
  GuestRuntime runtime;
  runtime.app_data_dir = root_ / "app";
  // The first call creates the named folder and stores it in runtime.documents_dir.
  const fs::path first = enable_documents_dir(runtime, env_of({{"TAVRIN_DOCUMENTS_DIR", (root_ / "docs").string()}}));
  EXPECT_EQ(first, root_ / "docs");
  EXPECT_TRUE(fs::is_directory(first));
  EXPECT_EQ(runtime.documents_dir, first);

  // A second call with a different variable returns the stored folder and creates nothing, so the
  // folder is fixed by the first call.
  const fs::path again =
      enable_documents_dir(runtime, env_of({{"TAVRIN_DOCUMENTS_DIR", (root_ / "other").string()}}));
  EXPECT_EQ(again, first);
  EXPECT_FALSE(fs::exists(root_ / "other"));
}

}  // namespace
}  // namespace tavrin
