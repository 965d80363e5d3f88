#pragma once

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace frayline {

// A thread of the module's own that does one instance's GL work, one job at
// a time, while the caller waits. The instance's context is current there
// and nowhere else, so a client's thread never sees it: whatever context and
// EGL API the client has current on its thread (EGL or GLX, GL or GLES) stay
// exactly as they were, and no client thread can hold our context when
// another needs it.
class GLThread {
public:
    GLThread();
    // Joins the thread; a job still running is finished first.
    ~GLThread();

    GLThread(const GLThread&) = delete;
    GLThread& operator=(const GLThread&) = delete;

    // Runs `job()` on the thread and waits for it; what it throws is thrown
    // here. One caller at a time: callers serialise themselves.
    template <typename Job> void Run(Job& job)
    {
        Post([](void* context) { (*static_cast<Job*>(context))(); }, &job);
    }

private:
    void Post(void (*call)(void*), void* context);
    void Loop();

    std::mutex mutex_;
    std::condition_variable changed_;
    void (*call_)(void*) = nullptr;
    void* context_ = nullptr;
    bool done_ = false;
    bool stop_ = false;
    std::exception_ptr thrown_;
    std::thread thread_;
};

}  // namespace frayline
