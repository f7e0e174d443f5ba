#include "scheme.hpp"

#include <memory>
#include <string>

#include "app_identity.hpp"
#include "assets.hpp"
#include "gobject.hpp"
#include "navigation.hpp"

namespace vorenta::host::gtk {
namespace {

void finishWithError(WebKitURISchemeRequest* request, const char* message) {
  const GErrorRef error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void answerAssetRequest(WebKitURISchemeRequest* request, gpointer data) {
  const auto& config = *static_cast<const HostConfig*>(data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const std::string_view address = uri != nullptr ? uri : "";
  if (!isOnOrigin(address, config.pageOrigin())) {
    finishWithError(request, "unknown host");
    return;
  }
  auto answer =
      serveAsset(config.assets, address, config.pageOrigin(), config.contentSecurityPolicy);
  if (answer.status != 200) {
    finishWithError(request, "asset table broken");
    return;
  }
  const auto length = static_cast<gint64>(answer.body.size());
  const GBytesRef bytes = bytesOwnedBy(std::make_unique<std::string>(std::move(answer.body)));
  const GRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  // finish_with_response, not finish: only a response carries the headers, and a streaming
  // WebAssembly compile needs the real Content-Type.
  const GRef<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), answer.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", answer.contentType.c_str());
  for (const auto& [name, value] : answer.headers) {
    soup_message_headers_replace(headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void registerAppScheme(WebKitWebContext* context, const HostConfig& config) {
  // Secure: local storage and module scripts need a secure context. CORS-enabled: the page's
  // fetch to the sync server carries this origin. Never "local": module scripts then never run.
  const std::string scheme(kAppScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answerAssetRequest,
                                         const_cast<HostConfig*>(&config), nullptr);
}

}  // namespace vorenta::host::gtk
