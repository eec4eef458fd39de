/*
 * Looks a command up by name, decodes its arguments, calls its body and lets only the first answer
 * through. dispatch() searches an index built at compile time, then runs the command on the
 * calling thread or posts it to the pool. Both ways go through run_and_answer() to run_command(),
 * which picks the route at the command's table position. That route is a function generated for
 * this one command, with its argument types and body slot fixed. Static assertions hold the names,
 * the routes and the slot signatures to command_table, so a mismatch stops the build.
 */
#include "command_table.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "deep_link.hpp"

namespace tvq::host {

namespace {

using nlohmann::ordered_json;

// ---- Name lookup: by length first, then byte by byte. ----

struct LengthIndex {
    // Command indices ordered by name length; the names of length n are
    // order[start[n]] .. order[start[n + 1] - 1].
    std::array<std::uint8_t, command_count> order{};
    // One entry for each length from 0 to 25 and one past the end, so that start[n + 1] exists for
    // the longest name too.
    std::array<std::uint8_t, longest_command_name + 2> start{};
};

// Goes over the table once per length, so names of one length keep the table's order. The only
// names of 7 bytes are fs_move (index 5) and fs_copy (index 8): order begins 5, 8, start[7] is 0
// and start[8] is 2. A length no name has gets an empty range: start[8] and start[9] are both 2.
constexpr LengthIndex make_length_index() {
    LengthIndex index;
    std::size_t next = 0;
    for (std::size_t length = 0; length <= longest_command_name + 1; ++length) {
        // Offsets and indices fit in a byte as long as the table has at most 255 commands.
        index.start[length] = static_cast<std::uint8_t>(next);
        for (std::size_t i = 0; i < command_count; ++i) {
            if (command_table[i].name.size() == length) {
                index.order[next++] = static_cast<std::uint8_t>(i);
            }
        }
    }
    return index;
}

constexpr LengthIndex length_index = make_length_index();

// A duplicate could never be reached, since find_command() and index_of() stop at the first match,
// and find_command() turns away a name outside the length range before it searches.
constexpr bool names_are_well_formed() {
    for (std::size_t i = 0; i < command_count; ++i) {
        const std::size_t length = command_table[i].name.size();
        if (length < shortest_command_name || length > longest_command_name)
            return false;
        for (std::size_t j = i + 1; j < command_count; ++j) {
            if (command_table[i].name == command_table[j].name)
                return false;
        }
    }
    return true;
}
static_assert(names_are_well_formed(), "command names are unique and 7 to 25 bytes long");
// Holds only if every name got a place in the index.
static_assert(length_index.start[longest_command_name + 1] == command_count);

// ---- Decoding and running one command. ----

// How a body receives a decoded value of each type.
template <class T>
struct BodyParam {
    using type = const T&;
};
// The slot's type is compared with is_same, so the by-value cases must agree exactly with Flag,
// Count and the timeout in CommandBodies. A further type passed by value needs its own
// specialization.
template <>
struct BodyParam<std::optional<bool>> {
    using type = std::optional<bool>;
};
template <>
struct BodyParam<std::optional<std::uint32_t>> {
    using type = std::optional<std::uint32_t>;
};
template <>
struct BodyParam<std::uint64_t> {
    using type = std::uint64_t;
};

template <ArgType T>
using ArgValue = typename Arg<T>::type;

// A fixed string as a template argument, so that each route names its command in the source.
template <std::size_t N>
struct Name {
    char text[N]{};
    constexpr Name(const char (&name)[N]) { std::copy_n(name, N, text); }  // NOLINT: implicit
    // "fs_move" makes N 8, as the closing NUL counts; the view leaves it out and has 7 bytes.
    [[nodiscard]] constexpr std::string_view view() const { return {text, N - 1}; }
};

// Returns command_count for an unknown name, which run() turns into a build error.
constexpr std::size_t index_of(std::string_view name) {
    for (std::size_t i = 0; i < command_count; ++i) {
        if (command_table[i].name == name)
            return i;
    }
    return command_count;
}

using Runner = void (*)(const CommandBodies&, const ArgSource&, Reply&);

// Decodes the arguments of command C in order, stopping at the first failure, then calls the
// body in slot `Slot` with them: one that answers at once has its answer sent to `reply`, one
// that answers later is handed `reply`.
template <std::size_t C, auto Slot, std::size_t... I>
void decode_and_call(const CommandBodies& bodies, [[maybe_unused]] const ArgSource& source,
                     Reply& reply, std::index_sequence<I...>) {
    // Must be constexpr: the argument types in it are used as template arguments below.
    constexpr CommandDef def = command_table[C];
    using Now =
        std::function<BodyResult(typename BodyParam<ArgValue<def.arg_list[I].type>>::type...)>;
    using Later =
        std::function<void(typename BodyParam<ArgValue<def.arg_list[I].type>>::type..., Reply)>;
    using Body = std::remove_cvref_t<decltype(bodies.*Slot)>;
    static_assert(std::is_same_v<Body, Now> || std::is_same_v<Body, Later>,
                  "the body slot's parameters follow the command's arguments");

    // Each value stays unconstructed until its decoding succeeds, so the argument types need no
    // default constructor.
    [[maybe_unused]] std::tuple<std::optional<ArgValue<def.arg_list[I].type>>...> values;
    std::optional<Error> failure;
    // The position arrives as an integral_constant because N has to be known at compile time to
    // choose the decoder and the tuple element.
    [[maybe_unused]] auto decode = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
        constexpr ArgDef arg = command_table[C].arg_list[N];
        auto decoded = Arg<arg.type>::decode(source, arg.key);
        if (!decoded) {
            failure = std::move(decoded).error();
            return false;
        }
        std::get<N>(values).emplace(std::move(*decoded));
        return true;
    };
    // The fold runs left to right and ends at the first false, so a failing argument 0 leaves
    // argument 1 undecoded. Without arguments it is simply true. The outcome is read from
    // `failure`, so the fold's own value is dropped.
    static_cast<void>((decode(std::integral_constant<std::size_t, I>{}) && ...));
    if (failure)
        return reply(unexpected(std::move(*failure)));

    const auto& body = bodies.*Slot;
    // Checked after decoding: a bad argument for an empty slot is answered with the argument's
    // error, not with this text.
    if (!body)
        return reply(unexpected(not_available_text(def.name), Errc::not_found));
    // `reply` is copied, not moved, so that run_command() can still answer if the body throws.
    // Parameters taken by const reference point into `values`, which ends with this function: a
    // body that answers later must copy what it needs before it returns.
    if constexpr (std::is_same_v<Body, Later>)
        body(std::move(*std::get<I>(values))..., reply);
    else
        reply(body(std::move(*std::get<I>(values))...));
}

template <Name N, auto Slot>
void run(const CommandBodies& bodies, const ArgSource& source, Reply& reply) {
    constexpr std::size_t index = index_of(N.view());
    static_assert(index < command_count, "a route names a command of the table");
    decode_and_call<index, Slot>(bodies, source, reply,
                                 std::make_index_sequence<command_table[index].arg_count>{});
}

// The name serves the order check below; at run time a route is picked by position alone.
struct Route {
    std::string_view name;
    Runner run;
};

template <Name N, auto Slot>
constexpr Route route() {
    return {N.view(), &run<N, Slot>};
}

using B = CommandBodies;
// A new command needs its route at the same position as its entry in command_table.
constexpr std::array<Route, command_count> routes = {{
    route<"fs_get_info", &B::fs_get_info>(),
    route<"fs_read_file", &B::fs_read_file>(),
    route<"fs_write_file", &B::fs_write_file>(),
    route<"fs_append_file", &B::fs_append_file>(),
    route<"fs_create_directory", &B::fs_create_directory>(),
    route<"fs_move", &B::fs_move>(),
    route<"fs_edit_block", &B::fs_edit_block>(),
    route<"fs_delete_path", &B::fs_delete_path>(),
    route<"fs_copy", &B::fs_copy>(),
    route<"fs_list_directory", &B::fs_list_directory>(),
    route<"fs_search_files", &B::fs_search_files>(),
    route<"fs_search_content", &B::fs_search_content>(),
    route<"read_file_bytes", &B::read_file_bytes>(),
    route<"read_file_content", &B::read_file_content>(),
    route<"read_text_file_for_chat", &B::read_text_file_for_chat>(),
    route<"write_text_file", &B::write_text_file>(),
    route<"write_text_file_with_dirs", &B::write_text_file_with_dirs>(),
    route<"write_binary_file", &B::write_binary_file>(),
    route<"get_install_locale", &B::get_install_locale>(),
    route<"take_launch_deeplink", &B::take_launch_deeplink>(),
    route<"read_browser_bookmarks", &B::read_browser_bookmarks>(),
    route<"apply_pending_update_now", &B::apply_pending_update_now>(),
    route<"download_update", &B::download_update>(),
    route<"store_credential", &B::store_credential>(),
    route<"get_credential", &B::get_credential>(),
    route<"delete_credential", &B::delete_credential>(),
    route<"take_screenshot", &B::take_screenshot>(),
    route<"update_tray_tooltip", &B::update_tray_tooltip>(),
    route<"http_request", &B::http_request>(),
    route<"fetch_public_url", &B::fetch_public_url>(),
    route<"upload_attachment", &B::upload_attachment>(),
    route<"stream_chat_request", &B::stream_chat_request>(),
    route<"abort_chat_stream", &B::abort_chat_stream>(),
    route<"open_external_url", &B::open_external_url>(),
    route<"oidc_login", &B::oidc_login>(),
    route<"oidc_cancel_callback", &B::oidc_cancel_callback>(),
}};

// run_command() uses a table index directly on `routes`, so two swapped entries would run each
// other's bodies.
constexpr bool routes_follow_the_table() {
    for (std::size_t i = 0; i < command_count; ++i) {
        if (routes[i].name != command_table[i].name)
            return false;
    }
    return true;
}
static_assert(routes_follow_the_table(), "one route per command, in the table's order");

// The position of `def` in command_table, or command_count for a def from elsewhere.
std::size_t index_in_table(const CommandDef& def) {
    // Compares addresses, not names: even an exact copy of a table entry is not found.
    for (std::size_t i = 0; i < command_count; ++i) {
        if (&command_table[i] == &def)
            return i;
    }
    return command_count;
}

// Runs the command and sends its one answer, now or when the body gives it.
void run_and_answer(const CommandDef& def, const CommandBodies& bodies, const nlohmann::json& args,
                    const shell::Responder& responder) {
    // The callback keeps its own copy of the responder, because a body that answers later may do
    // so after this function has returned.
    run_command(def, bodies, ArgSource{def.name, args}, [responder](BodyResult result) {
        if (result) {
            responder.resolve(std::move(*result));
        } else {
            responder.reject(std::move(result).error().message);
        }
    });
}

// `reply`, answering only the first time it is called.
Reply first_answer_only(Reply reply) {
    // A Reply is copied as it is passed on, so the flag is shared between the copies. The atomic
    // exchange lets one caller win when two threads answer together.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [answered, reply = std::move(reply)](BodyResult result) {
        if (!answered->exchange(true))
            reply(std::move(result));
    };
}

}  // namespace

const CommandDef* find_command(std::string_view name) {
    // Also guards the index below: a name of 26 bytes would read start[27], past the end.
    if (name.size() < shortest_command_name || name.size() > longest_command_name)
        return nullptr;
    // For "fs_copy" this runs from 0 to 2 and compares fs_move, then fs_copy. A length without
    // names gives an empty loop.
    for (std::size_t i = length_index.start[name.size()]; i < length_index.start[name.size() + 1];
         ++i) {
        const CommandDef& def = command_table[length_index.order[i]];
        if (def.name == name)
            return &def;
    }
    return nullptr;
}

std::string not_available_text(std::string_view command) {
    return fmt::format("{} is not available in this build yet", command);
}

CommandBodies built_in_bodies() {
    CommandBodies bodies;
    bodies.take_launch_deeplink = []() -> BodyResult {
        std::optional<std::string> link = take_launch_deeplink();
        // Having no link is a normal answer, null, and not a rejection.
        if (!link)
            return ordered_json(nullptr);
        return ordered_json(std::move(*link));
    };
    return bodies;
}

void run_command(const CommandDef& def, const CommandBodies& bodies, const ArgSource& source,
                 Reply reply) {
    // Wrapped before anything can answer, so the body and the handlers below share one flag: if a
    // body answers and then throws, the second answer is dropped.
    reply = first_answer_only(std::move(reply));
    const std::size_t index = index_in_table(def);
    if (index >= command_count)
        return reply(unexpected(not_available_text(def.name), Errc::not_found));
    try {
        // Only exceptions thrown before the route returns are caught here; those on a thread that
        // a body has started are not.
        routes[index].run(bodies, source, reply);
    } catch (const std::exception& e) {
        reply(unexpected(fmt::format("command {} failed: {}", def.name, e.what())));
    } catch (...) {
        reply(unexpected(fmt::format("command {} failed", def.name)));
    }
}

BodyResult run_command(const CommandDef& def, const CommandBodies& bodies,
                       const ArgSource& source) {
    // Held through a shared_ptr because std::function needs a copyable callable and a promise can
    // only be moved.
    auto answer = std::make_shared<std::promise<BodyResult>>();
    std::future<BodyResult> future = answer->get_future();
    run_command(def, bodies, source,
                [answer](BodyResult result) { answer->set_value(std::move(result)); });
    try {
        return future.get();
    } catch (const std::future_error&) {
        return unexpected("the command ended without an answer");  // its reply was dropped
    }
}

CommandDispatcher::CommandDispatcher(DispatcherOptions options)
    : m_bodies(built_in_bodies()), m_pool(options.workers) {}

CommandDispatcher::~CommandDispatcher() {
    shutdown();
}

bool CommandDispatcher::dispatch(shell::Call& call) {
    const CommandDef* def = find_command(call.command);
    if (def == nullptr)
        return false;
    // Synchronous commands bypass the pool, so busy workers do not delay them.
    if (def->kind == CommandKind::sync) {
        run_and_answer(*def, m_bodies, call.args, call.responder);
        return true;
    }
    // The task holds its own copy of the responder: a task the pool drops unrun takes the last
    // copy with it, and the responder then rejects the call.
    bool posted = m_pool.post([this, def, args = std::move(call.args), responder = call.responder] {
        run_and_answer(*def, m_bodies, args, responder);
    });
    // The arguments have already moved into the refused task, so the call cannot be handed back as
    // untouched. It is rejected here and still reported as taken.
    if (!posted) {
        call.responder.reject(fmt::format("{} was not started: the program is closing", def->name));
    }
    return true;
}

shell::CommandHandler CommandDispatcher::invoke_handler() {
    return [this](shell::App&, shell::Call& call) { return dispatch(call); };
}

// Synchronous commands do not use the pool and can still be dispatched after this.
void CommandDispatcher::shutdown() {
    m_pool.stop();
}

}  // namespace tvq::host
