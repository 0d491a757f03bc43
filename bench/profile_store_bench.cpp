// Loading and saving the profile table through the simulated desktop's preferences, for tables
// of 10, 1000 and 10000 profiles. Loading is the store's construction from the stored bytes
// (read, parse, decode); saving is one save() of the whole table (encode, write).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/sim/sim_desktop.h"
#include "profiles/profile_store.h"

namespace {

using lumart::AppProfile;
using lumart::ProfileStore;
using lumart::ProfileTable;
using lumart::RelativePoint;

constexpr const char* kKey = "LumartYon.profiles.v1";

// Profiles shaped like taught ones: most hold both points, some one, with non-round fractions.
ProfileTable makeTable(long count) {
    ProfileTable table;
    for (long i = 0; i < count; ++i) {
        const std::string id = "com.example.reader" + std::to_string(i);
        AppProfile profile{id, "Okuyucu " + std::to_string(i), std::nullopt, std::nullopt};
        const double f = static_cast<double>(i % 997) / 997.0;
        if (i % 4 != 3) profile.previous = RelativePoint{0.05 + 0.1 * f, 0.9 - 0.3 * f};
        if (i % 4 != 2) profile.next = RelativePoint{0.95 - 0.1 * f, 0.9 - 0.3 * f};
        table.emplace(id, std::move(profile));
    }
    return table;
}

void BM_LoadProfileTable(benchmark::State& state) {
    lumart::sim::SimDesktop sim;
    const auto bytes = lumart::encodeProfileTable(makeTable(state.range(0)));
    if (!bytes) {
        state.SkipWithError("the table could not be encoded");
        return;
    }
    sim.setStoredData(kKey, *bytes);
    for (auto _ : state) {
        ProfileStore store(sim);
        benchmark::DoNotOptimize(store.profiles);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes->size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadProfileTable)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_SaveProfileTable(benchmark::State& state) {
    lumart::sim::SimDesktop sim;
    ProfileStore store(sim);
    store.profiles = makeTable(state.range(0));
    for (auto _ : state) {
        store.save();
    }
    const auto stored = sim.storedData(kKey);
    if (!stored) {
        state.SkipWithError("nothing was written");
        return;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stored->size()));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveProfileTable)->Arg(10)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
