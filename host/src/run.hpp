// The host's start-up: from the process arguments to the running event loop.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "context.hpp"
#include "tvq/result.hpp"

namespace tvq::host {

inline constexpr int exit_start_failed = 101;

inline constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// Runs `job` on a thread named `name` with exactly `stack_size` bytes of stack and waits for it.
// Fails only when the thread cannot be created.
Result<void> run_on_thread(const char* name, std::size_t stack_size, std::function<void()> job);

// Runs the context build on a thread of its own with 8 MiB of stack and waits for it. The error
// text is what start-up prints before ending with exit code 101.
Result<shell::Context> build_context_on_thread();

// The whole start-up; answers the process's exit code.
int run(int argc, char** argv);

}  // namespace tvq::host
