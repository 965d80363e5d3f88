#include "tools/Interruption.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace frayline {
namespace {

// How long the orderly end may take before the handler ends the process.
constexpr unsigned GraceSeconds = 3;

constexpr int Slots = 64;
constexpr std::size_t PathBytes = 4096;

// Everything the handlers touch is here, fixed in size, reached with
// async-signal-safe calls only.
struct Registry {
    std::atomic<bool> claimed[Slots];
    std::atomic<bool> ready[Slots];
    char paths[Slots][PathBytes];
};
Registry registry;

std::atomic<int> received{0};
int wake[2] = {-1, -1};

void RemoveTemporaryFiles()
{
    for (int i = 0; i < Slots; ++i)
        if (registry.ready[i].load())
            unlink(registry.paths[i]);
}

[[noreturn]] void EndNow(int signal)
{
    RemoveTemporaryFiles();
    _exit(128 + signal);
}

void OnSignal(int signal)
{
    int none = 0;
    if (!received.compare_exchange_strong(none, signal))
        EndNow(received.load());  // a second signal: no more waiting
    const int saved = errno;
    const char byte = 1;
    if (write(wake[1], &byte, 1) < 0) {
        // Full or not open: the flag alone still stops the tool.
    }
    alarm(GraceSeconds);
    errno = saved;
}

void OnAlarm(int)
{
    EndNow(received.load() ? received.load() : SIGALRM);
}

}  // namespace

void Interruption::Install()
{
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        wake[0] = wake[1] = -1;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a blocked call returns EINTR and its loop looks again.
    action.sa_flags = 0;
    action.sa_handler = OnSignal;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    action.sa_handler = OnAlarm;
    sigaction(SIGALRM, &action, nullptr);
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
    RemoveTemporaryFiles();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    _exit(128 + signal);  // should the signal be blocked after all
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
