// A fixed set of worker threads for the asynchronous commands.
//
// Tasks run in the order they were posted, any number at once up to the pool's size. A task that
// blocks (a directory walk, an update download, a wait for the sign-in callback) holds its worker
// for that time; the network's commands only start their transfer here (http_client.hpp).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tvq::host {

class WorkerPool {
  public:
    // At least 4 workers, more on machines with more cores: a sign-in wait and an update
    // download may each hold a worker at the same time as the file walks.
    static std::size_t default_size();

    // Starts `threads` workers (at least one).
    explicit WorkerPool(std::size_t threads = default_size());
    // stop().
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Thread-safe. Queues `task`; answers false, and destroys the task without running it, once
    // the pool is stopping. Whatever a task throws is caught and dropped: tasks are expected to
    // answer their own failures.
    bool post(std::function<void()> task);

    // Thread-safe, idempotent; must not be called from one of the pool's own workers. Takes no
    // more tasks, destroys the tasks still queued without running them (outside the pool's
    // lock, so a task's destructor may do anything but post to this pool), and waits for the
    // running ones to end.
    void stop();

    [[nodiscard]] std::size_t size() const { return m_size; }

  private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    bool m_stopping = false;
    std::size_t m_size = 0;
    std::vector<std::thread> m_threads;
    std::mutex m_join_mutex;  // serialises concurrent stop() calls around the joins
};

}  // namespace tvq::host
