#include "archive/packing_in_order.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "archive/worker_threads.h"

namespace {

// Thrown from a worker's progress report to stop a member nobody will take.
struct Abandoned {};

struct Result {
    bool ready = false;
    PackedMember packed{};
    std::exception_ptr error;
};

class Packing {
  public:
    Packing(size_t count, unsigned jobs, const PackOne& pack) : results_(count), jobs_(jobs), pack_(pack) {}

    // A worker: takes the next member while fewer than jobs are packed or
    // waiting, until none is left or the rest are abandoned.
    void work()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            room_.wait(lock, [this] { return abandoned_ || next_ >= results_.size() || next_ < taken_ + jobs_; });
            if (abandoned_ || next_ >= results_.size()) {
                return;
            }
            size_t member = next_++;
            lock.unlock();
            Result result = packed(member);
            lock.lock();
            results_[member] = std::move(result);
            changed_.notify_all();
        }
    }

    // Waits for member's result, passing on progress while it waits.
    Result wait_for(size_t member, const Lh1Progress& progress)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            changed_.wait(lock, [&] { return results_[member].ready || told_ > 0; });
            size_t told = std::exchange(told_, 0);
            if (told > 0 && progress) {
                lock.unlock();
                progress(told);
                lock.lock();
            }
            if (results_[member].ready) {
                break;
            }
        }
        Result result = std::move(results_[member]);
        taken_ = member + 1;
        room_.notify_all();
        return result;
    }

    void abandon()
    {
        std::lock_guard guard(mutex_);
        abandoned_ = true;
        room_.notify_all();
    }

  private:
    Result packed(size_t member)
    {
        Result result;
        Lh1Progress tell = [this](size_t bytes) {
            std::lock_guard guard(mutex_);
            if (abandoned_) {
                throw Abandoned{};
            }
            told_ += bytes;
            changed_.notify_all();
        };
        try {
            result.packed = pack_(member, tell);
        } catch (const Abandoned&) {
            // Nobody waits for it.
        } catch (...) {
            result.error = std::current_exception();
        }
        result.ready = true;
        return result;
    }

    std::mutex mutex_;
    std::condition_variable changed_; // a result is ready or bytes were told
    std::condition_variable room_;    // a member was taken, or all are abandoned
    std::vector<Result> results_;
    size_t next_ = 0;  // the next member to pack
    size_t taken_ = 0; // the members taken so far
    size_t told_ = 0;  // bytes told and not yet passed on
    bool abandoned_ = false;
    const unsigned jobs_;
    const PackOne& pack_;
};

} // namespace

void pack_in_order(size_t count, unsigned jobs, const PackOne& pack, const TakePacked& take,
                   const Lh1Progress& progress)
{
    if (jobs <= 1 || count <= 1) {
        for (size_t member = 0; member < count; ++member) {
            PackedMember packed = pack(member, progress);
            take(member, packed);
        }
        return;
    }
    Packing packing(count, jobs, pack);
    WorkerThreads threads(std::min<size_t>(jobs, count), [&packing] { packing.work(); }, [&packing] { packing.abandon(); });
    for (size_t member = 0; member < count; ++member) {
        Result result = packing.wait_for(member, progress);
        if (result.error) {
            std::rethrow_exception(result.error);
        }
        take(member, result.packed);
    }
}
