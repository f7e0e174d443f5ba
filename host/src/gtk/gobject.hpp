// Owning holders for GLib, GObject and WebKit references: each releases with the matching free
// function when it goes out of scope, so no path forgets an unref.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>

namespace vorenta::host::gtk {

template <auto Release>
struct ReleaseWith {
  template <typename T>
  void operator()(T* pointer) const {
    if (pointer != nullptr) Release(pointer);
  }
};

/// A reference to a GObject that this holder owns.
template <typename T>
using GRef = std::unique_ptr<T, ReleaseWith<g_object_unref>>;

/// Text allocated by GLib.
using GText = std::unique_ptr<char, ReleaseWith<g_free>>;
using GErrorRef = std::unique_ptr<GError, ReleaseWith<g_error_free>>;
using GBytesRef = std::unique_ptr<GBytes, ReleaseWith<g_bytes_unref>>;
using UserScriptRef = std::unique_ptr<WebKitUserScript, ReleaseWith<webkit_user_script_unref>>;
using FeatureListRef = std::unique_ptr<WebKitFeatureList, ReleaseWith<webkit_feature_list_unref>>;
using ApplicationInfoRef =
    std::unique_ptr<WebKitApplicationInfo, ReleaseWith<webkit_application_info_unref>>;

/// Takes the error a GLib call filled in: `GErrorRef error; call(..., out(error))`.
class ErrorOut {
 public:
  explicit ErrorOut(GErrorRef& target) : target_(target) {}
  ~ErrorOut() { target_.reset(raw_); }
  ErrorOut(const ErrorOut&) = delete;
  ErrorOut& operator=(const ErrorOut&) = delete;
  operator GError**() { return &raw_; }

 private:
  GErrorRef& target_;
  GError* raw_ = nullptr;
};

inline ErrorOut out(GErrorRef& target) {
  return ErrorOut(target);
}

/// Bytes owned by a C++ object, handed to GLib without a copy; GLib destroys the object when the
/// last reference to the bytes goes.
template <typename Owner>
GBytesRef bytesOwnedBy(std::unique_ptr<Owner> owner) {
  const auto* data = owner->data();
  const auto size = owner->size();
  return GBytesRef(g_bytes_new_with_free_func(
      data, size, [](gpointer object) { std::unique_ptr<Owner>(static_cast<Owner*>(object)); },
      owner.release()));
}

}  // namespace vorenta::host::gtk
