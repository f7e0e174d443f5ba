// A small asset table built in memory for tests, including entries that do not decompress.
#pragma once

#include <brotli/encode.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "assets.hpp"

namespace vorenta::host::testing {

inline std::string brotli(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                        bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                        reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

class FixtureTable {
 public:
  /// Adds a file as the packer would store it.
  FixtureTable& add(const std::string& key, const std::string& content) {
    return addRaw(key, brotli(content), content.size());
  }
  /// Adds an entry with the given stored bytes and recorded size, valid or not.
  FixtureTable& addRaw(const std::string& key, std::string stored, std::size_t unpackedSize) {
    files_[key] = {std::move(stored), unpackedSize};
    return *this;
  }
  /// The table over the files added so far, sorted as the packer sorts.
  AssetTable table() {
    entries_.clear();
    for (const auto& [key, file] : files_) {
      entries_.push_back({key, reinterpret_cast<const unsigned char*>(file.stored.data()),
                          file.stored.size(), file.unpackedSize});
    }
    return AssetTable(entries_);
  }

 private:
  struct File {
    std::string stored;
    std::size_t unpackedSize = 0;
  };
  std::map<std::string, File> files_;
  std::vector<AssetEntry> entries_;
};

}  // namespace vorenta::host::testing
