#pragma once
// Captures the framework's log lines in a temporary file for the life of one test.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "vexa/log.hpp"

namespace tavrin::testing {

class LogCapture {
 public:
  // `filter`: the directives to show, for example "tavrin_app_framework=debug".
  explicit LogCapture(const std::string& filter) {
    char name[] = "/tmp/tavrin-log-XXXXXX";
    fd_ = ::mkstemp(name);
    path_ = name;
    vexa::log::Options options;
    options.filter_env = "TAVRIN_TEST_LOG_FILTER_UNUSED";
    options.default_filter = filter;
    options.fd = fd_;
    options.color = false;
    vexa::log::init(options);
  }
  ~LogCapture() {
    vexa::log::Options quiet;
    quiet.filter_env = "TAVRIN_TEST_LOG_FILTER_UNUSED";
    quiet.default_filter = "";
    vexa::log::init(quiet);
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  [[nodiscard]] std::string text() const {
    std::ifstream in(path_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // How many lines contain `part`.
  [[nodiscard]] int count(const std::string& part) const {
    std::istringstream lines(text());
    int n = 0;
    for (std::string line; std::getline(lines, line);) n += line.find(part) != std::string::npos;
    return n;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

}  // namespace tavrin::testing
