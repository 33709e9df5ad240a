#pragma once
// Runs the hemline executable with its output (stdout and stderr together) and exit code.
#include <sys/wait.h>

#include <cstdio>
#include <string>

struct Result {
  int code;
  std::string out;  // stdout and stderr
};

inline Result Hemline(const std::string& args) {
  const std::string cmd = std::string(HEMLINE_EXE) + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  Result r{-1, ""};
  if (!p) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}
