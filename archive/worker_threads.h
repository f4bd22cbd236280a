// Threads that work through a shared list of members until it is done,
// ended together when their owner goes out of scope.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

// Starts count threads, each running work until it returns. Leaving the
// owner's scope, by a return or an exception, calls stop, which must make
// every work return soon, and then waits for all of them.
class WorkerThreads {
  public:
    WorkerThreads(size_t count, const std::function<void()>& work, std::function<void()> stop)
        : stop_(std::move(stop))
    {
        try {
            for (size_t thread = 0; thread < count; ++thread) {
                threads_.emplace_back(work);
            }
        } catch (...) {
            end();
            throw;
        }
    }
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;
    ~WorkerThreads() { end(); }

  private:
    void end()
    {
        stop_();
        for (std::thread& thread : threads_) {
            thread.join();
        }
        threads_.clear();
    }

    std::function<void()> stop_;
    std::vector<std::thread> threads_;
};
