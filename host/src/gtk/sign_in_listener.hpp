// The one-shot loopback listener of a social sign-in in the browser (RFC 8252).
#pragma once

#include <gio/gio.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "gobject.hpp"
#include "sign_in_return.hpp"

namespace vorenta::host::gtk {

/// Listens on 127.0.0.1 at a random port and a random path for at most five minutes, for one
/// request that carries the sign-in result with the listener's own Host and state; answers it
/// with a short page and hands the result to `onResult` on the main thread. Other requests get
/// 404 and leave it waiting; it closes after the result or the time limit, or when destroyed.
/// It also holds the sign-in's PKCE verifier, whose challenge the start address carries.
class SignInListener {
 public:
  using ResultHandler = std::function<void(const SignInReturn&)>;

  /// Starts listening; none when no loopback port can be opened or no random path made.
  static std::unique_ptr<SignInListener> start(ResultHandler onResult);
  ~SignInListener();
  SignInListener(const SignInListener&) = delete;
  SignInListener& operator=(const SignInListener&) = delete;

  /// "http://127.0.0.1:<port>/<path>".
  const std::string& returnAddress() const { return returnAddress_; }
  /// The start address with the return address, the challenge and the state added.
  std::string startAddress(std::string_view serverStart) const;
  /// What the window redeems the handed-back token with; it never leaves this process but
  /// for the window's own start page.
  const std::string& verifier() const { return verifier_; }

  struct Shared;

 private:
  struct Key {
    explicit Key() = default;
  };

 public:
  explicit SignInListener(Key /*onlyStart*/) {}

 private:
  void close();

  std::shared_ptr<Shared> shared_;
  GRef<GSocketService> service_;
  guint deadline_ = 0;
  std::string returnAddress_;
  std::string verifier_;
  std::string challenge_;
};

}  // namespace vorenta::host::gtk
