// The program's own commands: the one table of the 36 names with their argument keys, types and
// kinds, the slots their bodies plug into, and the dispatcher the shell hands every call to that
// is not addressed to a plug-in.
//
// A call ends in exactly one answer: the body's JSON value, or one rejection text. Its
// arguments are decoded in the table's order and the first that fails rejects the call (texts in
// args.hpp); no body runs unless every argument decoded. Synchronous commands decode and run on
// the thread that delivered the call (the main thread) and are answered before dispatch()
// returns; asynchronous ones decode and run as a task on the worker pool and are answered from
// there, or, for the network's commands, start their transfer there and are answered from the
// transfer's thread when it ends.
//
// Plugging a body in: assign its slot before the event loop starts, e.g.
//
//     dispatcher.bodies().store_credential =
//         [](const std::string& key, const std::string& value) -> BodyResult {
//             if (auto stored = store_credential(key, value); !stored)
//                 return tvq::unexpected(stored.error());
//             return nlohmann::ordered_json(nullptr);
//         };
//
// A body answers its value (null, a text, a record as an ordered object, a list) or
// tvq::unexpected with its exact failure text. A body that waits for the network answers later
// instead: its slot takes a Reply after the arguments, and the body returns as soon as its work
// has started, so that no worker waits with it. Bodies of asynchronous commands run on worker
// threads and must be thread-safe; a body that needs the running shell (events, windows)
// captures it when it is assigned, and must cope with the shell going away before it ends. A
// slot left empty rejects its calls with "NAME is not available in this build yet".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "args.hpp"
#include "tvq/result.hpp"
#include "tvq/shell/call.hpp"
#include "tvq/shell/shell.hpp"
#include "worker_pool.hpp"

namespace tvq::host {

enum class CommandKind {
    sync,   // runs to completion on the thread that delivered the call
    async,  // runs as a task on the worker pool
};

struct ArgDef {
    std::string_view key;  // the wire key, exactly
    ArgType type = ArgType::text;
};

inline constexpr std::size_t max_command_args = 4;

struct CommandDef {
    std::string_view name;
    CommandKind kind = CommandKind::sync;
    std::array<ArgDef, max_command_args> arg_list{};
    std::size_t arg_count = 0;

    [[nodiscard]] constexpr std::span<const ArgDef> args() const {
        return {arg_list.data(), arg_count};
    }
};

namespace detail {
constexpr CommandDef command(std::string_view name, CommandKind kind,
                             std::initializer_list<ArgDef> args = {}) {
    CommandDef def{name, kind, {}, 0};
    for (const ArgDef& arg : args)
        def.arg_list[def.arg_count++] = arg;
    return def;
}
}  // namespace detail

inline constexpr std::size_t command_count = 36;

// Every program command, in the order of the table of commands; the arguments are decoded in
// the order listed.
inline constexpr std::array<CommandDef, command_count> command_table = [] {
    using detail::command;
    using enum CommandKind;
    using enum ArgType;
    return std::array<CommandDef, command_count>{{
        command("fs_get_info", sync, {{"path", text}}),
        command("fs_read_file", sync, {{"path", text}}),
        command("fs_write_file", sync, {{"path", text}, {"contents", text}}),
        command("fs_append_file", sync, {{"path", text}, {"contents", text}}),
        command("fs_create_directory", sync, {{"path", text}}),
        command("fs_move", sync, {{"src", text}, {"dst", text}}),
        command("fs_edit_block", sync, {{"path", text}, {"oldText", text}, {"newText", text}}),
        command("fs_delete_path", sync, {{"path", text}}),
        command("fs_copy", sync, {{"src", text}, {"dst", text}}),
        // The three walks may take long over a large tree: they run on the worker pool, so
        // the windows stay responsive meanwhile.
        command("fs_list_directory", async,
                {{"path", text}, {"recursive", optional_bool}, {"maxDepth", optional_u32}}),
        command("fs_search_files", async,
                {{"root", text}, {"pattern", text}, {"maxResults", optional_u32}}),
        command("fs_search_content", async,
                {{"root", text},
                 {"query", text},
                 {"maxResults", optional_u32},
                 {"extensions", optional_texts}}),
        command("read_file_bytes", sync, {{"path", text}}),
        command("read_file_content", sync, {{"path", text}}),
        command("read_text_file_for_chat", sync, {{"path", text}}),
        command("write_text_file", sync, {{"path", text}, {"contents", text}}),
        command("write_text_file_with_dirs", sync, {{"path", text}, {"contents", text}}),
        command("write_binary_file", sync, {{"path", text}, {"contents", file_bytes}}),
        command("get_install_locale", sync),
        command("take_launch_deeplink", sync),
        command("read_browser_bookmarks", sync),
        command("apply_pending_update_now", sync),
        command("download_update", async,
                {{"url", text}, {"expectedSha256", text}, {"version", text}}),
        command("store_credential", sync, {{"key", text}, {"value", text}}),
        command("get_credential", sync, {{"key", text}}),
        command("delete_credential", sync, {{"key", text}}),
        command("take_screenshot", sync),
        command("update_tray_tooltip", sync, {{"text", text}}),
        command("http_request", async, {{"req", api_request}}),
        command("fetch_public_url", async, {{"url", text}}),
        command("upload_attachment", async,
                {{"url", text}, {"token", text}, {"filename", text}, {"data", bytes}}),
        command("stream_chat_request", async, {{"req", api_request}}),
        command("abort_chat_stream", sync),
        command("open_external_url", sync, {{"url", text}}),
        command("oidc_login", async, {{"url", text}, {"timeoutSecs", u64}}),
        command("oidc_cancel_callback", sync),
    }};
}();

// Command names are 7 to 25 bytes long; a name of any other length matches nothing.
inline constexpr std::size_t shortest_command_name = 7;
inline constexpr std::size_t longest_command_name = 25;

// The command called exactly `name` (case-sensitive, every byte), or null. Looks among the
// names of the same length only.
const CommandDef* find_command(std::string_view name);

// What a body answers: the JSON value, or its one failure text.
using BodyResult = Result<nlohmann::ordered_json>;

// Where a body that answers later sends its one answer: once, from any thread. A Reply dropped
// unanswered rejects the call ("the command ended without an answer").
using Reply = std::function<void(BodyResult)>;

// One slot per command, named after it, taking the decoded arguments in the table's order.
// Texts, lists, bytes and requests come by const reference, the optional flags and numbers by
// value; absent optional arguments arrive as std::nullopt (the body applies the defaults).
struct CommandBodies {
    using Text = const std::string&;
    using Texts = const std::optional<std::vector<std::string>>&;
    using Bytes = const std::vector<std::uint8_t>&;
    using Request = const ApiRequest&;
    using Flag = std::optional<bool>;
    using Count = std::optional<std::uint32_t>;

    std::function<BodyResult(Text path)> fs_get_info;
    std::function<BodyResult(Text path)> fs_read_file;
    std::function<BodyResult(Text path, Text contents)> fs_write_file;
    std::function<BodyResult(Text path, Text contents)> fs_append_file;
    std::function<BodyResult(Text path)> fs_create_directory;
    std::function<BodyResult(Text src, Text dst)> fs_move;
    std::function<BodyResult(Text path, Text old_text, Text new_text)> fs_edit_block;
    std::function<BodyResult(Text path)> fs_delete_path;
    std::function<BodyResult(Text src, Text dst)> fs_copy;
    std::function<BodyResult(Text path, Flag recursive, Count max_depth)> fs_list_directory;
    std::function<BodyResult(Text root, Text pattern, Count max_results)> fs_search_files;
    std::function<BodyResult(Text root, Text query, Count max_results, Texts extensions)>
        fs_search_content;
    std::function<BodyResult(Text path)> read_file_bytes;
    std::function<BodyResult(Text path)> read_file_content;
    std::function<BodyResult(Text path)> read_text_file_for_chat;
    std::function<BodyResult(Text path, Text contents)> write_text_file;
    std::function<BodyResult(Text path, Text contents)> write_text_file_with_dirs;
    std::function<BodyResult(Text path, Bytes contents)> write_binary_file;
    std::function<BodyResult()> get_install_locale;
    std::function<BodyResult()> take_launch_deeplink;
    std::function<BodyResult()> read_browser_bookmarks;
    std::function<BodyResult()> apply_pending_update_now;
    std::function<BodyResult(Text url, Text expected_sha256, Text version)> download_update;
    std::function<BodyResult(Text key, Text value)> store_credential;
    std::function<BodyResult(Text key)> get_credential;
    std::function<BodyResult(Text key)> delete_credential;
    std::function<BodyResult()> take_screenshot;
    std::function<BodyResult(Text text)> update_tray_tooltip;
    // The network's commands answer later: a transfer never holds a worker.
    std::function<void(Request req, Reply reply)> http_request;
    std::function<void(Text url, Reply reply)> fetch_public_url;
    std::function<void(Text url, Text token, Text filename, Bytes data, Reply reply)>
        upload_attachment;
    std::function<void(Request req, Reply reply)> stream_chat_request;
    std::function<BodyResult()> abort_chat_stream;
    std::function<BodyResult(Text url)> open_external_url;
    std::function<BodyResult(Text url, std::uint64_t timeout_secs)> oidc_login;
    std::function<BodyResult()> oidc_cancel_callback;
};

// The bodies this build has; every other slot is empty.
CommandBodies built_in_bodies();

// The rejection of a command whose body this build does not have.
std::string not_available_text(std::string_view command);

// Decodes the arguments of `def` (an entry of command_table) from `source` and, when all
// decoded, runs its body from `bodies` on the calling thread; `reply` gets the one answer, at
// once or (a body that answers later) from wherever the body gives it. Exceptions do not leave
// it: they become the failure "command NAME failed: WHAT".
void run_command(const CommandDef& def, const CommandBodies& bodies, const ArgSource& source,
                 Reply reply);

// As above, waiting on the calling thread for the answer.
BodyResult run_command(const CommandDef& def, const CommandBodies& bodies, const ArgSource& source);

struct DispatcherOptions {
    std::size_t workers = WorkerPool::default_size();
};

// Holds the bodies and the worker pool. Needs no shell: tests drive dispatch() with calls of
// their own.
class CommandDispatcher {
  public:
    // Starts the pool with built_in_bodies() in the slots.
    explicit CommandDispatcher(DispatcherOptions options = {});
    // shutdown().
    ~CommandDispatcher();
    CommandDispatcher(const CommandDispatcher&) = delete;
    CommandDispatcher& operator=(const CommandDispatcher&) = delete;

    // Fill the slots before the first call; they are read without a lock from then on.
    CommandBodies& bodies() { return m_bodies; }

    // Main thread. False, with the call untouched, when `call.command` names no command (the
    // shell then rejects it). True when taken: a synchronous command has been answered when this
    // returns; an asynchronous one moves `call.args` into its task and is answered from a worker.
    bool dispatch(shell::Call& call);

    // dispatch() as the shell's command handler. The dispatcher must outlive it.
    shell::CommandHandler invoke_handler();

    // Stops the pool: waits for the running asynchronous commands, and rejects the queued ones
    // unrun ("the command ended without an answer", from their responders). A later
    // asynchronous call is rejected with "NAME was not started: the program is closing". Call it
    // while the shell still exists, after its loop has ended: running bodies may still be using
    // the shell, and the rejections go through its channel.
    void shutdown();

  private:
    CommandBodies m_bodies;
    WorkerPool m_pool;  // after m_bodies: stopped before the bodies its tasks call go away
};

}  // namespace tvq::host
