// The server's own secret, which keys the digests in the throttling tables: kept in a file of
// its own (never in the database, so a copy of the database does not carry it), made on the
// first start when the file is missing, and never printed.
#pragma once

#include <string>

#include "services/random.hpp"

namespace vorenta::server {

/// Reads the secret from the first line of `path`, or makes a new one there (mode 0600, in a
/// folder made 0700 when missing) when there is no such file. Raises std::runtime_error when
/// the file cannot be read or made, or holds fewer than 32 characters; the message names the
/// file, never what it holds.
std::string loadOrCreateServerSecret(const std::string& path, Random& random);

}  // namespace vorenta::server
