// The idle step, which the main loop runs on every pass without ever sleeping.
// With nothing to do it should cost about a call; with a wait pending, one
// mode request by name. Measured here:
//   - IdleStep with no script and no loop, against an empty call through a pointer;
//   - IdleStep with a wait pending, and its two parts: the dispatch by name
//     (the registry's lookups with their locks) and the drive's own answer
//     (the mode request itself);
//   - heap allocations in IdleStep and Dispatch, counted by replacing the
//     global allocation functions: there must be none.
// The figures (ratios and allocation counts) are at the end, for make bench.
#include "cdaudio/cdaudio.h"
#include "cdaudio/device.h"
#include "linkfile/memorystream.h"
#include "linkfile/parser.h"
#include "platform/platform.h"
#include "player/player.h"
#include "registry/registry.h"
#include "simwin/sim.h"
#include "tests/bench/figures.h"
#include "tools/simrun/program.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>

// Every heap allocation of the process, counted.
namespace {
uint64_t allocations = 0;
} // namespace

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
    ++allocations;
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    ++allocations;
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    ++allocations;
    return __libc_realloc(block, size);
}
void free(void* block) {
    __libc_free(block);
}
}

void* operator new(size_t size) {
    void* block = malloc(size ? size : 1);
    if (!block) std::abort();
    return block;
}
void* operator new[](size_t size) {
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return malloc(size ? size : 1);
}
void operator delete(void* block) noexcept {
    free(block);
}
void operator delete[](void* block) noexcept {
    free(block);
}
void operator delete(void* block, size_t) noexcept {
    free(block);
}
void operator delete[](void* block, size_t) noexcept {
    free(block);
}

namespace {

__attribute__((noinline)) void Empty() {}
void (*volatile emptyCall)() = Empty;

constexpr uint64_t kCalls = 100000; // calls whose allocations are counted

// The program's state with the device open and a disc playing that never
// ends (the virtual clock moves only when the program reads it, and the idle
// step with a wait pending does not).
void StartProgram() {
    simrun::ResetProgram();
    AppRegistry = NewRegistry();
    RegisterCdAudio(AppRegistry);
    sim::InsertDisc(simrun::kVoyageDisc);
    sim::CdDrive().log.reserve(cddrive::kLogLimit); // the drive's own log grows no more
    RequestBlock request{};
    Dispatch(CdAudioDevice, CdCommand::Open, &request, AppRegistry);
    DiscAddress start = {1, 0, 0, 0}, end = {3, 5, 0, 74};
    SetAddressWord(&request, 0, &start);
    SetAddressWord(&request, 1, &end);
    Dispatch(CdAudioDevice, CdCommand::Play, &request, AppRegistry);
}

// Pends a wait; returns the allocations that parsing its script took, which
// shows that the counting works.
uint64_t PendWait() {
    static char text[] = "[commands]\nwait\n";
    MemoryStream stream(text, sizeof text - 1);
    LoadStatus status{};
    EndScript(Player.currentPlayer);
    uint64_t before = allocations;
    Player.currentPlayer = new ScriptPlayer(ParseLinkFile(&stream, &status));
    Player.paused = false;
    Player.waiting = true;
    return allocations - before;
}

// Heap allocations made by kCalls runs of fn, outside the timed loop.
template <typename Fn> double AllocationsOf(Fn fn) {
    uint64_t before = allocations;
    for (uint64_t i = 0; i < kCalls; ++i)
        fn();
    return static_cast<double>(allocations - before);
}

void BM_EmptyCallThroughPointer(benchmark::State& state) {
    for (auto _ : state)
        emptyCall();
}

void BM_IdleStepNothingPending(benchmark::State& state) {
    StartProgram();
    size_t requestsAtStart = sim::MciLog().size();
    state.counters["allocations"] = AllocationsOf(IdleStep);
    for (auto _ : state)
        IdleStep();
    if (sim::MciLog().size() != requestsAtStart)
        state.SkipWithError("the idle step sent a request");
}

void BM_IdleStepWaitPending(benchmark::State& state) {
    StartProgram();
    state.counters["parse_allocations"] = static_cast<double>(PendWait());
    state.counters["allocations"] = AllocationsOf(IdleStep);
    for (auto _ : state)
        IdleStep();
    if (!Player.waiting) state.SkipWithError("the wait ended");
    EndScript(Player.currentPlayer);
}

// "ispaused" is the device's last command: a name it does not have takes the
// same lookups, with their locks, and reaches no handler.
void BM_DispatchByName(benchmark::State& state) {
    StartProgram();
    RequestBlock request{};
    int32_t found = 0;
    auto dispatch = [&] { found |= Dispatch("cd audio", "ispaused?", &request, AppRegistry); };
    state.counters["allocations"] = AllocationsOf(dispatch);
    for (auto _ : state)
        dispatch();
    if (found != 0) state.SkipWithError("a command was found");
}

void BM_DriveAnswer(benchmark::State& state) {
    StartProgram();
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_MODE;
    for (auto _ : state)
        mciSendCommandA(CdDeviceId, MCI_STATUS, MCI_STATUS_ITEM,
                        reinterpret_cast<DWORD_PTR>(&status));
    if (status.dwReturn != MCI_MODE_PLAY) state.SkipWithError("the drive does not play");
}

BENCHMARK(BM_EmptyCallThroughPointer);
BENCHMARK(BM_IdleStepNothingPending);
BENCHMARK(BM_IdleStepWaitPending);
BENCHMARK(BM_DispatchByName);
BENCHMARK(BM_DriveAnswer);

} // namespace

int main(int argc, char** argv) {
    return RunWithFigures(
        argc, argv,
        {{"idle step, nothing pending, against an empty call through a pointer",
          "BM_IdleStepNothingPending / BM_EmptyCallThroughPointer <= 1.5"},
         {"idle step, wait pending: its dispatch by name's share",
          "BM_DispatchByName / BM_IdleStepWaitPending"},
         {"idle step, wait pending: the drive's answer's share",
          "BM_DriveAnswer / BM_IdleStepWaitPending"},
         {"allocations in 100000 idle steps, nothing pending",
          "BM_IdleStepNothingPending:allocations == 0"},
         {"allocations in 100000 idle steps, wait pending",
          "BM_IdleStepWaitPending:allocations == 0"},
         {"allocations in 100000 dispatches by name", "BM_DispatchByName:allocations == 0"},
         {"allocations counted while parsing a script (the count works)",
          "BM_IdleStepWaitPending:parse_allocations >= 1"}});
}
