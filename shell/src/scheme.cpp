// The shared web context and the asset scheme that serves the embedded interface.

#include <fmt/format.h>
#include <libsoup/soup.h>

#include "app_impl.hpp"
#include "tvq/shell/assets.hpp"

namespace tvq::shell {

namespace {

// Each failure reaches WebKit under the same GIO "not found" code, so only the message tells a
// missing asset from a failed decompression or policy. The GError stays ours and is freed on
// return.
void finish_with_error(WebKitURISchemeRequest* request, const std::string& message) {
    GErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

// Every request ends in a response or an error.
void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    const auto* self = static_cast<const App::Impl*>(data);
    const AssetTable& table = *self->context.assets;
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    // A null path becomes an empty view, because building a string_view from a null pointer is
    // undefined.
    std::string_view path = raw_path ? raw_path : "";

    auto found = resolve_asset(table, path);
    if (!found) return finish_with_error(request, found.error().message);
    auto bytes = decompress(*found->entry);
    if (!bytes) return finish_with_error(request, bytes.error().message);

    std::string_view served = found->served_path;
    // The type is worked out while the bytes are still here: for an HTML page the next step moves
    // them into page_policy.
    std::string_view type = content_type(served, *bytes);
    Handle<SoupMessageHeaders, soup_message_headers_unref> headers(
        soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    if (is_html_path(served)) {
        // The policy and the body come back as a pair and must be served together. The length is
        // taken further down, from the final body, so it also fits a page whose size page_policy
        // changed.
        auto page = page_policy(self->context.csp, table, served, std::move(*bytes));
        if (!page) return finish_with_error(request, page.error().message);
        soup_message_headers_replace(headers.get(), "Content-Security-Policy",
                                     page->policy.c_str());
        *bytes = std::move(page->body);
    }

    // The bytes move into the GBytes, which frees them with the response.
    auto owned = std::make_unique<std::vector<unsigned char>>(std::move(*bytes));
    GBytesPtr body(g_bytes_new_with_free_func(
        owned->data(), owned->size(),
        [](gpointer p) { delete static_cast<std::vector<unsigned char>*>(p); }, owned.get()));
    // Ownership passes to the GBytes only once it exists; until then the unique_ptr still frees
    // the vector. Keeping both owners would delete it twice.
    static_cast<void>(owned.release());
    GObjectPtr<GInputStream> stream =
        GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get()));
    GObjectPtr<WebKitURISchemeResponse> response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
    webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
    // A string_view need not end in a null byte, so the type is copied before it is handed over as
    // a C string.
    std::string content_type_text(type);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type_text.c_str());
    // The response takes over the headers, hence release() and not get(), which would drop the
    // same reference twice.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Answers a session's request for a view with that of the first configured window. The configured
// windows are created here only when none exists yet, and creation stops at the first that fails.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    auto* self = static_cast<App::Impl*>(data);
    if (self->windows.empty()) {
        for (const auto& config : self->context.windows) {
            if (!self->create_window(config)) break;
        }
    }
    // front() on an empty list is undefined, so a context without windows answers null first.
    if (self->context.windows.empty()) return nullptr;
    WindowState* first = self->find(self->context.windows.front().label);
    return first ? first->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* self = static_cast<App::Impl*>(data);
    Handle<WebKitApplicationInfo, webkit_application_info_unref> info(
        webkit_application_info_new());
    webkit_application_info_set_name(info.get(), self->context.product_name.c_str());
    // Parts that sscanf cannot read keep their zero: "1.4" gives 1, 4, 0, and "1.4.2-beta" gives
    // 1, 4, 2.
    unsigned major = 0, minor = 0, micro = 0;
    std::sscanf(self->context.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info.get(), major, minor, micro);
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), self);
}

}  // namespace

// Needs the context, options and both directories filled in beforehand. The callbacks registered
// here keep a bare pointer to this Impl, so it must stay at its address for as long as the web
// context can call them.
Result<void> App::Impl::create_web_context() {
    // One persistent data manager for every window: local storage survives restarts and is
    // shared between the windows, which see each other's "storage" events.
    std::string data = data_dir + "/webkit";
    std::string cache = cache_dir + "/webkit";
    GObjectPtr<WebKitWebsiteDataManager> manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                        "base-cache-directory", cache.c_str(), nullptr));
    web_context = GObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(manager.get()));
    WebKitWebContext* ctx = web_context.get();
    // This model turns WebKit's resource cache off, so repeated loads come back to serve_asset.
    webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    webkit_web_context_register_uri_scheme(ctx, context.page.scheme.c_str(), serve_asset,
                                           this, nullptr);
    if (options.automation) {
        webkit_web_context_set_automation_allowed(ctx, TRUE);
        g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation_started), this);
    }
    return {};
}

}  // namespace tvq::shell
