// The idle step, which the main loop runs on every pass without ever sleeping.
// With nothing to do it should cost about a call; with a wait pending, one
// mode request by name. Measured here:
//   - IdleStep with no script and no loop, against an empty call through a pointer;
//   - IdleStep with a wait pending, and its two parts: the dispatch by name
//     (the registry's lookups with their locks) and the drive's own answer
//     (the mode request itself);
//   - heap allocations in IdleStep and Dispatch, counted by replacing the
//     global allocation functions: there must be none.
// Prints the ratios and the allocation counts when it ends.
#include "cdaudio/cdaudio.h"
#include "cdaudio/device.h"
#include "linkfile/memorystream.h"
#include "linkfile/parser.h"
#include "platform/platform.h"
#include "player/player.h"
#include "registry/registry.h"
#include "simwin/sim.h"
#include "tools/simrun/program.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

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

using Clock = std::chrono::steady_clock;

__attribute__((noinline)) void Empty() {}
void (*volatile emptyCall)() = Empty;

struct Report {
    double empty = 0, idle = 0, waitPass = 0, lookups = 0, drive = 0; // fastest ns per call
    uint64_t idleAllocations = 0, waitAllocations = 0, dispatchAllocations = 0,
             parseAllocations = 0;
    uint64_t calls = 0;
    ~Report() {
        std::printf("\n%u cores\n", std::thread::hardware_concurrency());
        if (empty > 0 && idle > 0)
            std::printf("IdleStep, nothing pending / empty call through a pointer: %.2f ns / %.2f "
                        "ns = %.2fx (goal <= 1.5x)\n",
                        idle, empty, idle / empty);
        if (waitPass > 0 && lookups > 0 && drive > 0)
            std::printf("IdleStep, wait pending: %.1f ns = dispatch by name %.1f ns (%.0f%%) + "
                        "drive's answer %.1f ns (%.0f%%) + rest %.1f ns\n",
                        waitPass, lookups, 100 * lookups / waitPass, drive, 100 * drive / waitPass,
                        waitPass - lookups - drive);
        std::printf("allocations in %llu calls each: IdleStep nothing pending %llu, IdleStep wait "
                    "pending %llu, Dispatch %llu\n",
                    static_cast<unsigned long long>(calls),
                    static_cast<unsigned long long>(idleAllocations),
                    static_cast<unsigned long long>(waitAllocations),
                    static_cast<unsigned long long>(dispatchAllocations));
        std::printf(
            "(the count works: parsing a one-command script and making its player took %llu)\n",
            static_cast<unsigned long long>(parseAllocations));
    }
};
Report report;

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

void PendWait() {
    static char text[] = "[commands]\nwait\n";
    MemoryStream stream(text, sizeof text - 1);
    LoadStatus status{};
    EndScript(Player.currentPlayer);
    uint64_t before = allocations;
    Player.currentPlayer = new ScriptPlayer(ParseLinkFile(&stream, &status));
    report.parseAllocations = allocations - before; // shows that the counting works
    Player.paused = false;
    Player.waiting = true;
}

// Heap allocations made by `calls` runs of fn, outside the timed loop.
template <typename Fn> uint64_t AllocationsOf(Fn fn) {
    constexpr uint64_t kCalls = 100000;
    report.calls = kCalls;
    uint64_t before = allocations;
    for (uint64_t i = 0; i < kCalls; ++i)
        fn();
    return allocations - before;
}

template <typename Fn> void Time(benchmark::State& state, double& fastest, Fn fn) {
    Clock::time_point start = Clock::now();
    for (auto _ : state)
        fn();
    std::chrono::duration<double, std::nano> spent = Clock::now() - start;
    double perCall = spent.count() / static_cast<double>(state.iterations());
    if (fastest == 0 || perCall < fastest) fastest = perCall;
}

void BM_EmptyCallThroughPointer(benchmark::State& state) {
    Time(state, report.empty, [] { emptyCall(); });
}

void BM_IdleStepNothingPending(benchmark::State& state) {
    StartProgram();
    size_t requestsAtStart = sim::MciLog().size();
    report.idleAllocations = AllocationsOf(IdleStep);
    Time(state, report.idle, IdleStep);
    if (sim::MciLog().size() != requestsAtStart)
        state.SkipWithError("the idle step sent a request");
}

void BM_IdleStepWaitPending(benchmark::State& state) {
    StartProgram();
    PendWait();
    report.waitAllocations = AllocationsOf(IdleStep);
    Time(state, report.waitPass, IdleStep);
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
    report.dispatchAllocations = AllocationsOf(dispatch);
    Time(state, report.lookups, dispatch);
    if (found != 0) state.SkipWithError("a command was found");
}

void BM_DriveAnswer(benchmark::State& state) {
    StartProgram();
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_MODE;
    Time(state, report.drive, [&] {
        mciSendCommandA(CdDeviceId, MCI_STATUS, MCI_STATUS_ITEM,
                        reinterpret_cast<DWORD_PTR>(&status));
    });
    if (status.dwReturn != MCI_MODE_PLAY) state.SkipWithError("the drive does not play");
}

BENCHMARK(BM_EmptyCallThroughPointer)->Repetitions(5);
BENCHMARK(BM_IdleStepNothingPending)->Repetitions(5);
BENCHMARK(BM_IdleStepWaitPending)->Repetitions(5);
BENCHMARK(BM_DispatchByName)->Repetitions(5);
BENCHMARK(BM_DriveAnswer)->Repetitions(5);

} // namespace

BENCHMARK_MAIN();
