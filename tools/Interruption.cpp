#include "tools/Interruption.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace frayline {
namespace {

// How long the orderly end may take before the watcher ends the process.
constexpr unsigned GraceSeconds = 3;

constexpr int Slots = 64;
constexpr std::size_t PathBytes = 4096;

// The temporary files, for the watcher to remove while other threads
// register and release theirs: fixed in size, without locks.
struct Registry {
    std::atomic<bool> claimed[Slots];
    std::atomic<bool> ready[Slots];
    char paths[Slots][PathBytes];
};
Registry registry;

std::atomic<int> received{0};
int wake[2] = {-1, -1};
std::thread watcher;

// The signals answered, and the one the owner stops the watch with.
sigset_t Watched()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1})
        sigaddset(&set, signal);
    return set;
}

void RemoveTemporaryFiles()
{
    for (int i = 0; i < Slots; ++i)
        if (registry.ready[i].load())
            unlink(registry.paths[i]);
}

[[noreturn]] void EndBy(int signal)
{
    RemoveTemporaryFiles();
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);  // should the signal not end the process after all
}

// The signals are blocked in every thread and taken here, by sigwait, not
// by a handler that interrupts whatever a thread was doing.
void Watch()
{
    const sigset_t set = Watched();
    int signal = 0;
    if (sigwait(&set, &signal) != 0 || signal == SIGUSR1)
        return;
    received.store(signal);
    const char byte = 1;
    if (write(wake[1], &byte, 1) < 0) {
        // Not open: the flag alone still stops the tool.
    }
    // The orderly end has a few seconds; a second signal, or the time
    // running out, ends the tool from here.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(GraceSeconds);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::nanoseconds>(end - Clock::now()).count();
        if (left <= 0)
            break;
        const timespec wait = {time_t(left / 1000000000), long(left % 1000000000)};
        const int second = sigtimedwait(&set, nullptr, &wait);
        if (second == SIGUSR1)
            return;
        if (second > 0 || errno != EINTR)
            break;
    }
    EndBy(signal);
}

}  // namespace

void Interruption::Install()
{
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        wake[0] = wake[1] = -1;
    // Blocked before any other thread starts, so that every thread
    // inherits the mask and only the watcher takes these signals.
    const sigset_t set = Watched();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    watcher = std::thread(Watch);
}

void Interruption::Uninstall()
{
    if (!watcher.joinable())
        return;
    pthread_kill(watcher.native_handle(), SIGUSR1);
    watcher.join();
}

int Interruption::Signal()
{
    return received.load();
}

int Interruption::WakeDescriptor()
{
    return wake[0];
}

void Interruption::Check()
{
    if (received.load())
        throw Interrupted();
}

bool Interruption::Sleep(double seconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(
                           std::chrono::duration<double>(std::max(0.0, seconds)));
    for (;;) {
        if (received.load())
            return false;
        const Clock::time_point now = Clock::now();
        if (now >= end)
            return true;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - now).count();
        pollfd wait = {wake[0], POLLIN, 0};
        poll(&wait, 1, int(std::min<long long>(left, 60000)));
    }
}

void Interruption::Finish()
{
    const int signal = received.load();
    Uninstall();
    EndBy(signal);
}

TemporaryFile::TemporaryFile(const std::string& path) : path_(path)
{
    if (path.size() >= PathBytes)
        return;
    for (int i = 0; i < Slots; ++i) {
        bool free = false;
        if (registry.claimed[i].compare_exchange_strong(free, true)) {
            std::memcpy(registry.paths[i], path.c_str(), path.size() + 1);
            registry.ready[i].store(true);
            slot_ = i;
            return;
        }
    }
}

TemporaryFile::~TemporaryFile()
{
    if (!path_.empty())
        unlink(path_.c_str());
    Release();
}

void TemporaryFile::Release()
{
    path_.clear();
    if (slot_ >= 0) {
        registry.ready[slot_].store(false);
        registry.claimed[slot_].store(false);
        slot_ = -1;
    }
}

}  // namespace frayline
