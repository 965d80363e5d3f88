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
#include <sys/signalfd.h>
#include <unistd.h>

namespace frayline {
namespace {

// How long the orderly end may take before the watcher ends the process.
constexpr unsigned GraceSeconds = 3;

constexpr int Slots = 64;
constexpr std::size_t PathBytes = 4096;

// The temporary files, for the watcher to remove while other threads
// register and release theirs: fixed in size, without locks. A slot's path
// is written only while the slot is Writing and read only while it is
// Reading, and the one step between Ready and either is a compare-exchange,
// so the watcher never reads a path that is being replaced.
enum SlotState : int { Free, Writing, Ready, Reading };
struct Registry {
    std::atomic<int> state[Slots];
    char paths[Slots][PathBytes];
};
Registry registry;

std::atomic<int> received{0};
int wake[2] = {-1, -1};
// The owner's stop request: a pipe of the watcher's own, which nothing
// outside the process can write (a signal anyone may send is no private
// channel).
int stop[2] = {-1, -1};
int signals = -1;  // a signalfd of the watched signals
std::thread watcher;

sigset_t Watched()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&set, signal);
    return set;
}

void RemoveTemporaryFiles()
{
    for (int i = 0; i < Slots; ++i) {
        int ready = Ready;
        if (!registry.state[i].compare_exchange_strong(ready, Reading))
            continue;
        unlink(registry.paths[i]);
        registry.state[i].store(Ready);
    }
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

enum class Event { Stop, Signal, Timeout };

// Waits for the owner's stop request or a watched signal, at most
// `milliseconds` (-1: no limit). `signal` gets the signal taken.
Event Next(int milliseconds, int& signal)
{
    for (;;) {
        pollfd wait[2] = {{stop[0], POLLIN, 0}, {signals, POLLIN, 0}};
        const int ready = poll(wait, 2, milliseconds);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return ready == 0 ? Event::Timeout : Event::Stop;
        if (wait[0].revents)
            return Event::Stop;
        signalfd_siginfo info{};
        if (read(signals, &info, sizeof info) != ssize_t(sizeof info))
            continue;
        signal = int(info.ssi_signo);
        return Event::Signal;
    }
}

// The signals are blocked in every thread and taken here, through a
// signalfd, not by a handler that interrupts whatever a thread was doing.
void Watch()
{
    int signal = 0;
    if (Next(-1, signal) != Event::Signal)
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
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
        int second = 0;
        const Event event = left > 0 ? Next(int(left), second) : Event::Timeout;
        if (event == Event::Stop)
            return;
        if (event == Event::Timeout && Clock::now() < end)
            continue;
        break;
    }
    EndBy(signal);
}

}  // namespace

void Interruption::Install()
{
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        wake[0] = wake[1] = -1;
    if (pipe2(stop, O_CLOEXEC) != 0)
        stop[0] = stop[1] = -1;
    // Blocked before any other thread starts, so that every thread
    // inherits the mask and only the watcher takes these signals. Without
    // a watcher they stay as they were: a signal ends the tool at once.
    const sigset_t set = Watched();
    signals = signalfd(-1, &set, SFD_CLOEXEC);
    if (signals < 0 || stop[0] < 0)
        return;
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    watcher = std::thread(Watch);
}

void Interruption::Uninstall()
{
    if (!watcher.joinable())
        return;
    const char byte = 1;
    if (write(stop[1], &byte, 1) < 0) {
        // The pipe is ours and open: a write of one byte does not fail.
    }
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
        int free = Free;
        if (registry.state[i].compare_exchange_strong(free, Writing)) {
            std::memcpy(registry.paths[i], path.c_str(), path.size() + 1);
            registry.state[i].store(Ready);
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
        // The watcher may be reading the path: it gives the slot back
        // after one unlink.
        for (int ready = Ready; !registry.state[slot_].compare_exchange_weak(ready, Free);
             ready = Ready)
            std::this_thread::yield();
        slot_ = -1;
    }
}

}  // namespace frayline
