// The ring of work on threads: results taken in the order handed out, whatever order the threads finish
// in; what a work raises reaches the caller at its slot; what the caller raises ends the threads cleanly.
#include "platform/OrderedWork.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using platform::OrderedWork;
using platform::runInOrder;

TEST(OrderedWork, TakesInTheOrderHandedOut) {
    for (const unsigned threads : {1u, 2u, 5u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::vector<int> slots(3 * threads);
        OrderedWork work(threads, slots.size(), [&slots](std::size_t slot) {
            // Earlier batches finish later, as a slow thread would make them.
            std::this_thread::sleep_for(std::chrono::microseconds(50 * (slots[slot] % 4)));
            slots[slot] *= 10;
        });
        int next = 0;
        std::vector<int> taken;
        runInOrder(
            work,
            [&](std::size_t slot) {
                if (next == 100) return false;
                slots[slot] = next++;
                return true;
            },
            [&](std::size_t slot) { taken.push_back(slots[slot]); });
        ASSERT_EQ(taken.size(), 100u);
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(taken[static_cast<std::size_t>(i)], 10 * i);
    }
}

TEST(OrderedWork, ErrorsReachTheCallerInTurn) {
    struct Row {
        const char* name;
        int failingWork; // the batch whose work raises, or -1
        int failingTake; // the batch whose taking raises, or -1
        const char* error;
        int takenBefore;
    } rows[] = {
        {"a work raises", 7, -1, "work 7", 7},
        {"the caller raises while threads work ahead", -1, 3, "take 3", 3},
        {"a later work raises after the caller", 9, 4, "take 4", 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<int> slots(6);
        int taken = 0;
        try {
            OrderedWork work(3, slots.size(), [&](std::size_t slot) {
                if (slots[slot] == row.failingWork)
                    throw std::runtime_error("work " + std::to_string(slots[slot]));
            });
            int next = 0;
            runInOrder(
                work,
                [&](std::size_t slot) {
                    slots[slot] = next++;
                    return next <= 50;
                },
                [&](std::size_t slot) {
                    if (slots[slot] == row.failingTake)
                        throw std::runtime_error("take " + std::to_string(slots[slot]));
                    ++taken;
                });
            ADD_FAILURE() << "nothing raised";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), row.error);
        }
        EXPECT_EQ(taken, row.takenBefore);
    }
}

} // namespace
