// The content type of each file of the interface's build (dist/), by its name: one table for the
// host's private origin and the sync server's browser edition, so both serve a file alike.
#pragma once

#include <string_view>

namespace vorenta {

struct ContentType {
  std::string_view mediaType;  ///< e.g. "text/css"
  bool text = false;           ///< text, sent with "; charset=utf-8"
};

/// The type of a file by the ending of its name, matched as written (".JS" is no script);
/// "application/octet-stream" for an ending the build does not produce.
ContentType contentTypeOfFile(std::string_view name);

}  // namespace vorenta
