#include "worker_pool.hpp"

#include <algorithm>
#include <utility>

namespace tvq::host {

std::size_t WorkerPool::default_size() {
    return std::max<std::size_t>(4, std::thread::hardware_concurrency());
}

WorkerPool::WorkerPool(std::size_t threads) : m_size(std::max<std::size_t>(1, threads)) {
    m_threads.reserve(m_size);
    for (std::size_t i = 0; i < m_size; ++i)
        m_threads.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    stop();
}

bool WorkerPool::post(std::function<void()> task) {
    {
        const std::lock_guard lock(m_mutex);
        if (!m_stopping) {
            m_queue.push_back(std::move(task));
            m_wake.notify_one();
            return true;
        }
    }
    // Destroyed here, outside the lock, like the tasks dropped by stop().
    task = nullptr;
    return false;
}

void WorkerPool::stop() {
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_queue);
    }
    m_wake.notify_all();
    dropped.clear();

    const std::lock_guard join_lock(m_join_mutex);
    for (std::thread& thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                return;  // stopping, and nothing left that was taken
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        try {
            task();
        } catch (...) {
            // A task answers its own failures; nothing may end the worker.
        }
        task = nullptr;  // the task's captures go before the next wait
    }
}

}  // namespace tvq::host
