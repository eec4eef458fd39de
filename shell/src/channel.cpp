// The command channel: a page's invoke(name, args) arrives as a script message with a reply, is
// checked and routed, and its one answer goes back to the page on the main loop. Events go the
// other way as calls into the page's listener table, those of one turn of the loop in one script.

#include <fmt/format.h>

#include "app_impl.hpp"
#include "tvq/echo.hpp"
#include "tvq/json_limits.hpp"
#include "tvq/shell/capabilities.hpp"

namespace tvq::shell {

namespace {

// Bounds of one command message, checked while it is read: nothing deeper or larger is ever
// built, so no later copy or dump of a page's value recurses far. The size leaves room for a
// 50 MiB file sent as an array of byte values (up to four characters a byte).
constexpr JsonLimits message_limits{.max_depth = default_json_depth,
                                    .max_bytes = std::size_t{256} << 20};

// A script-message reply is a boxed type, not a GObject: it has its own reference count.
using ReplyPtr = Handle<WebKitScriptMessageReply, webkit_script_message_reply_unref>;

void send_answer(WebKitScriptMessageReply* reply, JSCContext* context, const Answer& answer) {
    if (answer.index() == 1) {
        // The text crosses as a C string: a NUL inside would end it there.
        webkit_script_message_reply_return_error_message(reply,
                                                         without_nul(std::get<1>(answer)).c_str());
        return;
    }
    // The value travels as JSON text; the page's side of the channel parses it.
    std::string text = std::get<0>(answer).dump(-1, ' ', false,
                                                nlohmann::ordered_json::error_handler_t::replace);
    GObjectPtr<JSCValue> value =
        GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context, text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
}

// What one call's answer needs. Like all of WebKit it belongs to the main thread: a script context
// let go on a worker tears its virtual machine down there, and the program crashed later, on the
// main thread. So it is held by a sink that runs, and is destroyed, on the main thread only.
struct PendingReply {
    ReplyPtr reply;
    GObjectPtr<JSCContext> context;
};

Responder make_responder(App& app, WebKitScriptMessageReply* reply, JSCValue* message) {
    auto held = std::make_shared<PendingReply>(PendingReply{
        .reply = ReplyPtr(webkit_script_message_reply_ref(reply)),
        .context = GObjectPtr<JSCContext>::retain(jsc_value_get_context(message)),
    });
    App* target = &app;
    App::Impl* impl = &impl_of(app);
    return responder_on_this_thread(
        [target](std::function<void()> task) { target->dispatch(std::move(task)); },
        [impl, held](const Answer& answer) {
            // Events emitted before the answer reach the page before it, wherever either came
            // from.
            impl->flush_events();
            send_answer(held->reply.get(), held->context.get(), answer);
        });
}

}  // namespace

void App::Impl::on_message(WindowState& state, JSCValue* message,
                           WebKitScriptMessageReply* reply) {
    Responder responder = make_responder(*owner, reply, message);
    const char* uri = webkit_web_view_get_uri(state.view);
    const std::string own_origin = context.page.origin();
    bool local = is_own_origin(own_origin, uri);

    nlohmann::json request;
    if (jsc_value_is_string(message)) {
        GCharPtr text(jsc_value_to_string(message));
        auto parsed = parse_bounded_json(text.get(), message_limits);
        if (!parsed && parsed.error().code == Errc::invalid_argument) {
            responder.reject("command message refused: " + parsed.error().message);
            return;
        }
        if (parsed)
            request = std::move(*parsed);
    }
    if (!request.is_object() || !request.contains("cmd") || !request["cmd"].is_string()) {
        responder.reject("malformed command message");
        return;
    }
    Call call{
        .window_label = state.label,
        .origin = local ? own_origin : (uri ? uri : ""),
        .command = request["cmd"].get<std::string>(),
        .args = request.contains("args") ? std::move(request["args"]) : nlohmann::json::object(),
        .responder = responder,
    };
    route(call);
}

void App::Impl::route(Call& call) {
    auto routed = route_call(context.capabilities, call.command, call.window_label, call.origin,
                             context.page.origin());
    if (!routed) return call.responder.reject(routed.error().message);
    if (routed->program) {
        if (!handler || !handler(*owner, call)) {
            call.responder.reject(fmt::format("Command {} not found", echo_input(call.command)));
        }
        return;
    }
    for (auto* list : {&core_plugins, &plugins}) {
        for (auto& plugin : *list) {
            if (plugin->name() == routed->plugin) {
                if (plugin->handle(*owner, routed->command, call)) return;
                return call.responder.reject(
                    fmt::format("{} is not available on this platform", call.command));
            }
        }
    }
    call.responder.reject(fmt::format("{} is not available on this platform", call.command));
}

void App::Impl::attach_channel(WindowState& state) {
    WebKitUserContentManager* ucm = state.content_manager.get();
    // The page learns which window it is in before any of its own scripts run.
    nlohmann::json label = state.label;
    const nlohmann::json global = context.page.label_global;
    std::string script = fmt::format("window[{}] = {};", global.dump(), label.dump());
    Handle<WebKitUserScript, webkit_user_script_unref> user_script(webkit_user_script_new(
        script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(ucm, user_script.get());
    webkit_user_content_manager_register_script_message_handler_with_reply(
        ucm, context.page.handler.c_str(), nullptr);
    struct Arrival {
        App::Impl* self;
        WindowState* state;
    };
    std::string signal =
        fmt::format("script-message-with-reply-received::{}", context.page.handler);
    state.channel_handler = g_signal_connect_data(
        ucm, signal.c_str(),
        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message,
                       WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
            auto* arrival = static_cast<Arrival*>(data);
            arrival->self->on_message(*arrival->state, message, reply);
            return TRUE;
        }),
        new Arrival{this, &state},
        [](gpointer data, GClosure*) { delete static_cast<Arrival*>(data); }, G_CONNECT_DEFAULT);
}

void App::Impl::evaluate_in(WindowState& state, const std::string& script) {
    if (state.view == nullptr) return;
    webkit_web_view_evaluate_javascript(state.view, script.c_str(),
                                        static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void App::Impl::queue_event(std::optional<std::string> target, std::string_view event,
                            const nlohmann::json& payload) {
    if (!events.push(std::move(target), event, payload)) return;  // a flush is already on its way
    // A source of its own rather than dispatch(), which runs at once on the main thread: events
    // emitted in this turn of the loop join the same flush. Its priority is dispatch()'s, so it
    // keeps its place among the answers and tasks posted after it.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            static_cast<App::Impl*>(data)->flush_events();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

void App::Impl::flush_events() {
    const std::vector<QueuedEvent> queued = events.take();
    if (queued.empty()) return;
    for (auto& [label, state] : windows) {
        std::string script = batch_script(context.page.channel_global, label, queued);
        if (!script.empty()) evaluate_in(*state, script);
    }
}

void App::emit(std::string event, nlohmann::json payload) {
    m_impl->queue_event(std::nullopt, event, payload);
}

void App::emit_to(std::string label, std::string event, nlohmann::json payload) {
    m_impl->queue_event(std::move(label), event, payload);
}

}  // namespace tvq::shell
