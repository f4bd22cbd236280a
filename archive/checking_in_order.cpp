#include "archive/checking_in_order.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "archive/worker_threads.h"

namespace {

// The members' checks on threads of their own, their mismatches and their
// progress handed back on the calling thread in the members' order.
class Checks {
  public:
    Checks(size_t count, const CheckOne& check) : results_(count), check_(check) {}

    // A thread: checks the next member, until none is left or the rest
    // are abandoned.
    void work()
    {
        std::unique_lock lock(mutex_);
        while (!abandoned_ && next_ < results_.size()) {
            size_t member = next_++;
            lock.unlock();
            Result result = checked(member);
            lock.lock();
            results_[member] = std::move(result);
            changed_.notify_all();
        }
    }

    // Waits for the member's check, passing on its progress while it waits.
    std::string wait_for(size_t member, const CheckTold& told)
    {
        std::unique_lock lock(mutex_);
        uint64_t passed = 0;
        for (;;) {
            Result& result = results_[member];
            changed_.wait(lock, [&] { return result.ready || result.done != passed; });
            if (result.done != passed) {
                passed = result.done;
                lock.unlock();
                told(passed);
                lock.lock();
                continue; // the check may have ended meanwhile, with more done
            }
            if (result.ready) {
                if (result.error) {
                    std::rethrow_exception(result.error);
                }
                return result.mismatch;
            }
        }
    }

    void abandon()
    {
        std::lock_guard guard(mutex_);
        abandoned_ = true;
    }

  private:
    static constexpr uint64_t progress_step = 65536;

    struct Result {
        bool ready = false;
        uint64_t done = 0;
        std::string mismatch;
        std::exception_ptr error;
    };

    Result checked(size_t member)
    {
        Result result;
        uint64_t told = 0;
        CheckTold tell = [&](uint64_t done) {
            result.done = done;
            // A run at a time would wake the calling thread too often.
            if (done - told >= progress_step) {
                told = done;
                this->tell(member, done);
            }
        };
        try {
            if (!abandoned()) {
                result.mismatch = check_(member, tell);
            }
        } catch (...) {
            result.error = std::current_exception();
        }
        result.ready = true;
        return result;
    }

    void tell(size_t member, uint64_t done)
    {
        std::lock_guard guard(mutex_);
        results_[member].done = done;
        changed_.notify_all();
    }

    bool abandoned()
    {
        std::lock_guard guard(mutex_);
        return abandoned_;
    }

    std::mutex mutex_;
    std::condition_variable changed_; // a check ended or told of its progress
    std::vector<Result> results_;
    size_t next_ = 0;
    bool abandoned_ = false;
    const CheckOne& check_;
};

} // namespace

std::string check_in_order(size_t count, unsigned jobs, const CheckOne& check, const CheckProgress& progress)
{
    auto told_of = [&progress](size_t member) {
        return CheckTold([&progress, member](uint64_t done) {
            if (progress) {
                progress(member, done);
            }
        });
    };
    if (jobs <= 1 || count <= 1) {
        for (size_t member = 0; member < count; ++member) {
            std::string mismatch = check(member, told_of(member));
            if (!mismatch.empty()) {
                return mismatch;
            }
        }
        return {};
    }
    Checks checks(count, check);
    WorkerThreads threads(std::min<size_t>(jobs, count), [&checks] { checks.work(); }, [&checks] { checks.abandon(); });
    for (size_t member = 0; member < count; ++member) {
        std::string mismatch = checks.wait_for(member, told_of(member));
        if (!mismatch.empty()) {
            return mismatch;
        }
    }
    return {};
}
