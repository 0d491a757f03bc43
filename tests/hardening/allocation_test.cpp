// Heap allocations inside the tap callback, counted by this program's own global operator new.
//
// A key that is not a translated arrow is decided while the system holds every key of the
// desktop, so its path must not touch the heap: the allocator's locks and page faults would be
// felt as typing latency. The count covers the callback exactly as the OS calls it (the tap's
// registered callback and user information), nothing of the simulated desktop's own recording.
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

    // Allocations made while the tap's callback handles `event`; `result` gets what it gave.
    std::size_t allocationsInCallback(Event event, Event*& result, Event*& given) {
        const sim::TapRecord& tap = agent.desktop.taps().back();
        given_ = event;
        given = &given_;
        allocations = 0;
        counting = true;
        result = tap.callback(nullptr, given_.type, &given_, tap.userInfo);
        counting = false;
        return allocations;
    }

    SimAgent agent;
    Event given_;
};

TEST_F(AllocationTest, EventsThatPassAllocateNothing) {
    struct Case {
        const char* name;
        Event event;
    };
    const std::vector<Case> cases = {
        {"letter key", {kEventKeyDown, 0, 0, {}}},
        {"return key with Caps Lock", {kEventKeyDown, kFlagAlphaShift, 36, {}}},
        {"RIGHT with Shift", {kEventKeyDown, kFlagShift, kKeyRightArrow, {}}},
        {"LEFT with Command", {kEventKeyDown, kFlagCommand, kKeyLeftArrow, {}}},
        {"key-up of RIGHT", {kEventKeyUp, 0, kKeyRightArrow, {}}},
        {"left-mouse-down, no teaching pending", {kEventLeftMouseDown, 0, 0, {500, 500}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Twice: the first call may meet state that is made once; the second must not allocate
        // either way.
        for (int round = 0; round < 2; ++round) {
            Event* result = nullptr;
            Event* given = nullptr;
            EXPECT_EQ(allocationsInCallback(c.event, result, given), 0u);
            EXPECT_EQ(result, given) << "the event did not pass";
        }
    }
    agent.desktop.drainMainQueue();
    EXPECT_TRUE(agent.desktop.postedEvents().empty());
}

// Informative: what a translated arrow allocates inside the callback, on the simulated
// desktop (whose services allocate for the values they give back, as a real backend does).
TEST_F(AllocationTest, TranslatedArrowAllocationsAreReported) {
    for (int round = 0; round < 2; ++round) {
        Event* result = nullptr;
        Event* given = nullptr;
        const std::size_t count =
            allocationsInCallback({kEventKeyDown, 0, kKeyRightArrow, {}}, result, given);
        EXPECT_EQ(result, nullptr) << "the arrow was not swallowed";
        std::printf("translated RIGHT, call %d: %zu allocations inside the callback\n", round + 1,
                    count);
        RecordProperty("arrowAllocations" + std::to_string(round + 1), static_cast<int>(count));
        agent.desktop.clearRecords();
        agent.desktop.drainMainQueue();
        EXPECT_EQ(agent.desktop.postedEvents().size(), 2u);
    }
}

// Where a point was taught is kept inside the profile, so following its button in a resized
// window costs the arrow no allocation beyond a point of fractions.
TEST_F(AllocationTest, ATaughtPointInAResizedWindowAllocatesNoMore) {
    auto arrowAllocations = [this] {
        Event* result = nullptr;
        Event* given = nullptr;
        allocationsInCallback({kEventKeyDown, 0, kKeyRightArrow, {}}, result, given);
        agent.desktop.drainMainQueue();
        agent.desktop.clearRecords();
        const std::size_t count =
            allocationsInCallback({kEventKeyDown, 0, kKeyRightArrow, {}}, result, given);
        EXPECT_EQ(result, nullptr) << "the arrow was not swallowed";
        agent.desktop.drainMainQueue();
        const auto posted = agent.desktop.postedEvents();
        agent.desktop.clearRecords();
        return std::make_pair(count, posted.empty() ? Point{} : posted.back().location);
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
