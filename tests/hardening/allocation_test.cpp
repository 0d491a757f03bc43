// Heap allocations while the core decides an event, counted by this program's own global
// operator new.
//
// An arrow that is not translated is decided while the system holds every key of the desktop,
// so its path must not touch the heap: the allocator's locks and page faults would be felt as
// typing latency. The count covers the core's handler exactly as a backend calls it, with the
// value the backend made, nothing of the simulated desktop's own recording. (Keys that are not
// arrows never reach the core.)
// This file replaces operator new for its whole program, so it is a test program of its own.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "sim_agent.h"

namespace {

bool counting = false;
std::size_t allocations = 0;

void* allocate(std::size_t size) {
    if (counting) ++allocations;
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }

namespace lumart::testing {

namespace {

const std::string kBothPoints =
    R"({"com.example.reader":{"bundleIdentifier":"com.example.reader","appName":"Okur",)"
    R"("previous":{"x":0.1,"y":0.5},"next":{"x":0.9,"y":0.5}}})";

// The reader frontmost and taught, the agent launched with its tap.
class AllocationTest : public ::testing::Test {
protected:
    void SetUp() override {
        agent.addReader();
        agent.desktop.setStoredData(kProfilesKey, kBothPoints);
        agent.launch();
        ASSERT_TRUE(agent.desktop.tapEnabled());
        ASSERT_FALSE(agent.desktop.taps().empty());
    }

    // Allocations made while the core's handler decides `event`; `decision` gets its answer.
    std::size_t allocationsInHandler(const InputEvent& event, Decision& decision) {
        InputHandler& handler = *agent.desktop.taps().back().handler;
        allocations = 0;
        counting = true;
        decision = handler.handleEvent(event);
        counting = false;
        return allocations;
    }

    SimAgent agent;
};

const InputEvent kRight = ArrowKeyDown{Arrow::right, {}, Point{5, 5}};

TEST_F(AllocationTest, EventsThatPassAllocateNothing) {
    struct Case {
        const char* name;
        InputEvent event;
    };
    const std::vector<Case> cases = {
        {"RIGHT with Shift", ArrowKeyDown{Arrow::right, {true, false, false, false}, {}}},
        {"LEFT with Command", ArrowKeyDown{Arrow::left, {false, false, false, true}, {}}},
        {"left-mouse-down, no teaching pending", LeftMouseDown{{500, 500}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Twice: the first call may meet state that is made once; the second must not allocate
        // either way.
        for (int round = 0; round < 2; ++round) {
            Decision decision = Decision::clickAt({1, 1});
            EXPECT_EQ(allocationsInHandler(c.event, decision), 0u);
            EXPECT_EQ(decision, Decision::pass());
        }
    }
    agent.desktop.drainMainQueue();
    EXPECT_TRUE(agent.desktop.postedEvents().empty());
}

// Informative: what a translated arrow allocates while it is decided, on the simulated desktop
// (whose services allocate for the values they give back, as a real backend does).
TEST_F(AllocationTest, TranslatedArrowAllocationsAreReported) {
    for (int round = 0; round < 2; ++round) {
        Decision decision;
        const std::size_t count = allocationsInHandler(kRight, decision);
        EXPECT_EQ(decision, Decision::clickAt({820, 500}));
        std::printf("translated RIGHT, call %d: %zu allocations while it is decided\n", round + 1,
                    count);
        RecordProperty("arrowAllocations" + std::to_string(round + 1), static_cast<int>(count));
    }
}

// Where a point was taught is kept inside the profile, so following its button in a resized
// window costs the arrow no allocation beyond a point of fractions.
TEST_F(AllocationTest, ATaughtPointInAResizedWindowAllocatesNoMore) {
    auto arrowAllocations = [this] {
        Decision decision;
        allocationsInHandler(kRight, decision);
        const std::size_t count = allocationsInHandler(kRight, decision);
        EXPECT_TRUE(decision.swallows()) << "the arrow was not swallowed";
        return std::make_pair(count, decision.click.value_or(Point{}));
    };
    const auto [fractions, fractionsClick] = arrowAllocations();
    EXPECT_EQ(fractionsClick, (Point{820, 500}));

    const auto taught = decodeProfileTable(
        R"({"com.example.reader":{"bundleIdentifier":"com.example.reader","appName":"Okur",)"
        R"("next":{"x":0.9,"y":0.5,"taught":{"width":800,"height":600,"offsetX":720,)"
        R"("offsetY":300},"taughtBefore":{"width":1000,"offsetX":920}}}})");
    ASSERT_TRUE(taught && taught->at("com.example.reader").next->taught);
    delegate->store.profiles = *taught;
    agent.desktop.windows[0].bounds = Rect{100, 200, 1200, 900};
    const auto [learned, learnedClick] = arrowAllocations();
    EXPECT_EQ(learnedClick, (Point{1220, 650}));
    EXPECT_EQ(learned, fractions);
}

}  // namespace

}  // namespace lumart::testing
