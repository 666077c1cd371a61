// The audio path is real-time safe: after effMainsChanged 1, processReplacing
// (and setParameter, which hosts also call on the audio thread) allocates
// nothing, takes no lock and makes no system call, in either synthesis.
//
// How each is caught, without privileges:
// - allocations: the process-wide allocation counter (operator new always;
//   the C allocation functions too outside sanitizer builds);
// - locks: this program defines the lock functions of the threads library
//   (mutex lock, trylock and timed lock, read and write locks, spin locks)
//   and counts each call before handing it to the C library; the plug-in is
//   loaded after the program, so its calls resolve to these definitions;
// - system calls: the processing runs in a forked child that first installs
//   a seccomp filter which lets only exit_group through; any other system
//   call traps, and the child exits with that call's number. Uncontended
//   locks make no system call, which is why locks are counted separately.
// Controls in the same table make an allocation, a lock and a system call in
// the window and show that each is caught.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "engine/synthesis_mode.h"
#include "tests/engine/signals.h"
#include "tests/support/alloc_counter.h"
#include "tests/support/plugin_host.h"

namespace {

std::atomic<bool> countingLocks{false};
std::atomic<uint64_t> lockCount{0};

void noteLock() {
    if (countingLocks.load(std::memory_order_relaxed))
        lockCount.fetch_add(1, std::memory_order_relaxed);
}

// The C library's definition of a lock function, found once, before anything
// is counted (and, should a call come before that, at its first call).
template <typename Function>
Function libraryFunction(const char* name) {
    static Function found = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
    return found;
}

using MutexLock = int (*)(pthread_mutex_t*);
using TimedMutexLock = int (*)(pthread_mutex_t*, const struct timespec*);
using ReadWriteLock = int (*)(pthread_rwlock_t*);
using SpinLock = int (*)(pthread_spinlock_t*);

[[maybe_unused]] const bool resolvedBeforeMain =
    libraryFunction<MutexLock>("pthread_mutex_lock") && libraryFunction<MutexLock>("pthread_mutex_trylock") &&
    libraryFunction<TimedMutexLock>("pthread_mutex_timedlock") &&
    libraryFunction<ReadWriteLock>("pthread_rwlock_rdlock") &&
    libraryFunction<ReadWriteLock>("pthread_rwlock_wrlock") && libraryFunction<SpinLock>("pthread_spin_lock");

}  // namespace

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* mutex) {
    noteLock();
    return libraryFunction<MutexLock>("pthread_mutex_lock")(mutex);
}
int pthread_mutex_trylock(pthread_mutex_t* mutex) {
    noteLock();
    return libraryFunction<MutexLock>("pthread_mutex_trylock")(mutex);
}
int pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* until) {
    noteLock();
    return libraryFunction<TimedMutexLock>("pthread_mutex_timedlock")(mutex, until);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    noteLock();
    return libraryFunction<ReadWriteLock>("pthread_rwlock_rdlock")(lock);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    noteLock();
    return libraryFunction<ReadWriteLock>("pthread_rwlock_wrlock")(lock);
}
int pthread_spin_lock(pthread_spinlock_t* lock) {
    noteLock();
    return libraryFunction<SpinLock>("pthread_spin_lock")(lock);
}
}

namespace {

using testhost::Instance;
using testhost::RecordingHost;

// What the child reports through memory it shares with the parent.
struct Report {
    uint64_t allocations;
    uint64_t locks;
    int32_t finished;  // 1 when the window closed without a system call
};

enum class Probe { none, allocation, lock, systemCall };

// Ends the child from the trap handler with the number of the system call
// that the filter stopped.
void onTrappedCall(int, siginfo_t* info, void*) { syscall(SYS_exit_group, 100 + (info->si_syscall & 0x7f)); }

bool forbidSystemCalls() {
    struct sigaction action {};
    action.sa_sigaction = onTrappedCall;
    action.sa_flags = SA_SIGINFO;
    if (sigaction(SIGSYS, &action, nullptr) != 0)
        return false;
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit_group, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Blocks of the lengths hosts use, one larger than announced, with
// automation in between.
void processWindow(Instance& plugin, const std::vector<float>& input, std::vector<float>& output, Probe probe) {
    static constexpr int32_t blocks[] = {1, 64, 511, 512, 513, 4096, 7, 2048};
    std::size_t at = 0;
    int step = 0;
    for (int32_t frames : blocks) {
        plugin.process(input.data() + at, output.data() + at, frames);
        plugin.setParameter(step % 13, static_cast<float>(step % 5) / 4.0f);
        at += static_cast<std::size_t>(frames);
        ++step;
    }
    static std::mutex controlLock;
    switch (probe) {
        case Probe::none:
            break;
        case Probe::allocation:
            delete new (std::nothrow) int(3);
            break;
        case Probe::lock: {
            std::lock_guard<std::mutex> hold(controlLock);
            break;
        }
        case Probe::systemCall:
            syscall(SYS_getpid);
            break;
    }
}

// Runs the window in a child and returns its exit code and report: 0 and a
// finished report when no system call was made, 100 + the number of the
// first one otherwise.
int runChild(SynthesisMode mode, Probe probe, Report& report) {
    void* shared = mmap(nullptr, sizeof(Report), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED)
        return -1;
    auto* childReport = new (shared) Report{};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        RecordingHost host;
        Instance plugin(host);
        if (mode == SynthesisMode::clean) {
            void* data = nullptr;
            const auto size = static_cast<std::size_t>(plugin.dispatch(effGetChunk, 0, 0, &data));
            std::vector<uint8_t> chunk(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            chunk[size - 4] = static_cast<uint8_t>(SynthesisMode::clean);
            plugin.dispatch(effSetChunk, 0, static_cast<intptr_t>(size), chunk.data());
        }
        plugin.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        plugin.dispatch(effSetBlockSize, 0, 512);
        plugin.dispatch(effMainsChanged, 0, 1);
        const std::vector<float> input = signals::noise(8000, 0.5, 11);
        std::vector<float> output(input.size());
        if (!forbidSystemCalls())
            syscall(SYS_exit_group, 99);
        {
            alloccount::Scope allocations;
            countingLocks = true;
            processWindow(plugin, input, output, probe);
            countingLocks = false;
            childReport->allocations = allocations.allocations();
        }
        childReport->locks = lockCount.load();
        childReport->finished = 1;
        syscall(SYS_exit_group, 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    report = *childReport;
    munmap(shared, sizeof(Report));
    if (WIFSIGNALED(status))
        return 200 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

TEST(RealTime, ProcessingAllocatesLocksAndCallsNothing) {
    struct Case {
        const char* name;
        SynthesisMode mode;
        Probe probe;
    };
    const Case cases[] = {
        {"Classic", SynthesisMode::classic, Probe::none},
        {"Clean", SynthesisMode::clean, Probe::none},
        {"control: an allocation", SynthesisMode::classic, Probe::allocation},
        {"control: a lock", SynthesisMode::classic, Probe::lock},
        {"control: a system call", SynthesisMode::classic, Probe::systemCall},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report report{};
        const int code = runChild(c.mode, c.probe, report);
        if (code == 99)
            GTEST_SKIP() << "This kernel does not let an unprivileged process install a seccomp filter.";
        if (c.probe == Probe::systemCall) {
            EXPECT_EQ(code, 100 + SYS_getpid) << "The filter did not catch a system call in the window.";
            continue;
        }
        ASSERT_EQ(code, 0) << (code >= 100 && code < 200
                                   ? "Processing made system call " + std::to_string(code - 100) + "."
                                   : "The child ended abnormally (" + std::to_string(code) + ").");
        ASSERT_EQ(report.finished, 1);
        EXPECT_EQ(report.allocations, c.probe == Probe::allocation ? 1u : 0u) << "allocations in the window";
        EXPECT_EQ(report.locks, c.probe == Probe::lock ? 1u : 0u) << "locks taken in the window";
    }
}

}  // namespace
