// The Content-Security-Policy of the interface's pages: every answer of the desktop program's
// asset table carries it, and the sync server sends it with the browser edition's files.
// Platform-free.
#pragma once

#include <string>
#include <string_view>

namespace vorenta {

/// The origin (scheme, host and port) of an http or https address; empty when the address is
/// not one, or holds characters that have no place in an origin.
std::string webOrigin(std::string_view address);

/// The page's policy: its own files only; WebAssembly compiled from them; network calls to
/// itself and to `serverAddress`'s origin (dropped when that is not a web address); no frames,
/// plugins, base address or form targets, and no framing by others.
std::string contentSecurityPolicy(std::string_view serverAddress);

}  // namespace vorenta
