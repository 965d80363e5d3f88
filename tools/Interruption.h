#pragma once

#include <string>

namespace frayline {

// SIGINT, SIGTERM and SIGHUP, turned from a sudden end into a request that
// the tool answers between steps: a sequence stops after the frames in
// hand, a stream after the whole frames already drawn, and every temporary
// file goes. The tool then ends by the same signal, so that its caller sees
// the usual status (130, 143, 129).
//
// The signals are blocked in every thread and taken by one watcher thread
// through a signalfd: no handler interrupts a thread in the middle of its work.
// Should the orderly end take too long (a write blocked on a reader that
// never reads), or a second signal come, the watcher removes the temporary
// files itself and ends the process at once.
class Interruption {
public:
    // Blocks the signals and starts the watcher. Call once, before any
    // other thread starts.
    static void Install();

    // Stops the watcher and waits for it; call before leaving main.
    static void Uninstall();

    // The signal received, or 0.
    static int Signal();

    // A descriptor that becomes readable when a signal arrives, for poll().
    static int WakeDescriptor();

    // Throws Interrupted when a signal has arrived.
    static void Check();

    // Waits until `seconds` from now have passed or a signal arrives,
    // whichever is first; true when the time passed.
    static bool Sleep(double seconds);

    // Removes the temporary files and ends the process by the signal
    // received. Call only when Signal() is not 0.
    [[noreturn]] static void Finish();
};

struct Interrupted : std::exception {
    const char* what() const noexcept override { return "interrupted"; }
};

// A file being written beside its final name. Registered for as long as it
// lives, so that a signal can remove it even when the orderly end does not
// come; the destructor removes it unless Keep() was called after the
// rename.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& path);
    ~TemporaryFile();

    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& Path() const { return path_; }

    // The file is gone under this name (renamed or removed): nothing to do.
    void Release();

private:
    std::string path_;
    int slot_ = -1;
};

}  // namespace frayline
