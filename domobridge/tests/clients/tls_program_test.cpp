// The real program reaches Home Assistant over wss, with libssl and libcrypto loaded only by its
// first secure connection.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "support/ha_fixture.hpp"
#include "support/server_process.hpp"
#include "vexa/testing/temp_file.hpp"

namespace domobridge::testing {
namespace {

using vexa::testing::TempFile;

// Whether a library whose file name holds `name` is mapped into the process.
bool maps_library(int pid, const std::string& name) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find(name) != std::string::npos) return true;
  return false;
}

TEST(ProgramOverTls, LoadsTheTlsLibrariesOnlyForItsFirstSecureConnection) {
  const auto identity = FakeHa::self_signed({"127.0.0.1", "localhost"});
  FakeHa ha("test-token", identity);
  ha.on_command("input_boolean/list", FakeHa::WsReply::result(Json::array({{{"id", "lamp"}, {"name", "Lamp"}}})));
  TempFile ca(identity.cert_pem);
  // The program trusts the fake's certificate through OpenSSL's default verify paths.
  ServerProcess program(ha, {{"HOMEASSISTANT_URL", ha.url("localhost")}, {"SSL_CERT_FILE", ca.path}});
  ASSERT_NE(program.request("tools/list", Json::object()), nullptr);
  EXPECT_FALSE(maps_library(program.pid(), "libssl.so"));
  EXPECT_FALSE(maps_library(program.pid(), "libcrypto.so"));

  EXPECT_EQ(ServerProcess::result_compact(program.call_tool("ha_config_list_helpers", {{"helper_type", "input_boolean"}})),
            R"({"success":true,"helper_type":"input_boolean","count":1,"helpers":[{"id":"lamp","name":"Lamp"}],)"
            R"j("message":"Found 1 input_boolean helper(s)"})j");
  EXPECT_EQ(ha.tls_server_names(), std::vector<std::string>{"localhost"});
  EXPECT_TRUE(maps_library(program.pid(), "libssl.so"));
  EXPECT_TRUE(maps_library(program.pid(), "libcrypto.so"));
}

}  // namespace
}  // namespace domobridge::testing
