// The Content-Security-Policy of the interface's pages: every answer of the desktop program's
// asset table carries it, and the sync server sends it with the browser edition's files.
// Platform-free.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace vorenta {

/// The origin (scheme, host and port) of an http or https address; empty when the address is
/// not one, or holds characters that have no place in an origin.
inline std::string webOrigin(std::string_view address) {
  std::string_view rest;
  for (const std::string_view scheme : {"http://", "https://"}) {
    if (address.starts_with(scheme)) rest = address.substr(scheme.size());
  }
  if (rest.empty()) return {};
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // Letters, digits, dots, dashes and a port: anything else (user info, spaces, quotes, ";")
  // would change what the header says.
  const bool plain =
      !authority.empty() && std::all_of(authority.begin(), authority.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == ':';
      });
  if (!plain) return {};
  return std::string(address.substr(0, address.size() - rest.size())) + std::string(authority);
}

/// The page's policy: its own files only; WebAssembly compiled from them; network calls to
/// itself and to `serverAddress`'s origin (dropped when that is not a web address); no frames,
/// plugins, base address or form targets, and no framing by others.
inline std::string contentSecurityPolicy(std::string_view serverAddress) {
  const std::string server = webOrigin(serverAddress);
  const std::string andServer = server.empty() ? "" : " " + server;
  // 'wasm-unsafe-eval' lets the page compile the engine's WebAssembly without allowing eval().
  // Pictures may be drawn from the page's own canvases (data: and blob:) and come from the server
  // (profile pictures).
  return "default-src 'self'; "
         "script-src 'self' 'wasm-unsafe-eval'; "
         "connect-src 'self'" +
         andServer +
         "; "
         "img-src 'self' data: blob:" +
         andServer +
         "; "
         "worker-src 'self'; frame-src 'none'; child-src 'none'; object-src 'none'; "
         "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace vorenta
