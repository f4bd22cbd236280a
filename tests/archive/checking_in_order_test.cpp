// Members checked on several threads tell the mismatch that one thread
// tells: the first in the members' order.
#include <gtest/gtest.h>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/checking_in_order.h"

namespace {

TEST(CheckingInOrder, TellsTheFirstMismatchThoughALaterOneIsFoundFirst)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool last_found = false;
    CheckOne check = [&](size_t member, const CheckTold&) -> std::string {
        std::unique_lock lock(mutex);
        if (member == 0) {
            changed.wait(lock, [&] { return last_found; });
            return "member 1";
        }
        if (member == 2) {
            last_found = true;
            changed.notify_all();
            return "member 3";
        }
        return {};
    };
    EXPECT_EQ(check_in_order(3, 3, check, {}), "member 1");
}

TEST(CheckingInOrder, OnOneThreadStopsAtTheFirstMismatch)
{
    std::vector<size_t> checked;
    CheckOne check = [&](size_t member, const CheckTold&) -> std::string {
        checked.push_back(member);
        return member == 1 ? "member 2" : "";
    };
    EXPECT_EQ(check_in_order(4, 1, check, {}), "member 2");
    EXPECT_EQ(checked, (std::vector<size_t>{0, 1}));
    EXPECT_EQ(check_in_order(4, 1, [](size_t, const CheckTold&) { return std::string(); }, {}), "");
}

TEST(CheckingInOrder, AThrowPassesOnOnceTheThreadsEnd)
{
    for (unsigned jobs : {1U, 4U}) {
        CheckOne check = [](size_t member, const CheckTold&) -> std::string {
            if (member == 3) {
                throw std::runtime_error("check failed");
            }
            return {};
        };
        EXPECT_THROW(check_in_order(8, jobs, check, {}), std::runtime_error) << jobs;
        CheckProgress progress = [](size_t, uint64_t) { throw std::runtime_error("progress failed"); };
        CheckOne telling = [](size_t, const CheckTold& told) {
            told(1 << 20);
            return std::string();
        };
        EXPECT_THROW(check_in_order(8, jobs, telling, progress), std::runtime_error) << jobs;
    }
}

} // namespace
