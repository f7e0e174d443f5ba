// A PostgreSQL of one test's own, for tests that stop or restart it (the shared one serves
// other tests at the same time). scripts/with-postgresql makes it, and removes it again when
// this object goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace vorenta::server::testing {

class PrivatePostgresql {
 public:
  /// Starts the cluster and waits until it takes connections; url() is empty when it failed.
  PrivatePostgresql();
  ~PrivatePostgresql();
  PrivatePostgresql(const PrivatePostgresql&) = delete;
  PrivatePostgresql& operator=(const PrivatePostgresql&) = delete;

  const std::string& url() const { return url_; }
  /// Runs pg_ctl on the cluster ("restart -m fast", "stop -m fast", "start") and waits for it
  /// to finish; true when it succeeded.
  bool control(const std::string& action) const;

 private:
  pid_t script_ = -1;
  int input_ = -1;  // the script's command waits until this closes
  std::string url_;
  std::string control_;
};

}  // namespace vorenta::server::testing
