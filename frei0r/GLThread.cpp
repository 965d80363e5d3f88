/*
 * Runs one job at a time on a thread of its own. Post stores the call under the mutex, wakes Loop
 * and waits until done_ is set. Loop runs the call with the mutex released and keeps anything it
 * throws in thrown_, for Post to rethrow on the caller's thread.
 */
#include "frei0r/GLThread.h"

#include <utility>

namespace frayline {

GLThread::GLThread() : thread_([this] { Loop(); })
{
}

GLThread::~GLThread()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void GLThread::Post(void (*call)(void*), void* context)
{
    std::unique_lock<std::mutex> lock(mutex_);
    call_ = call;
    context_ = context;
    done_ = false;
    changed_.notify_all();
    changed_.wait(lock, [this] { return done_; });
    call_ = nullptr;
    if (std::exception_ptr thrown = std::exchange(thrown_, nullptr))
        std::rethrow_exception(thrown);
}

void GLThread::Loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || (call_ && !done_); });
        // A posted job is checked before stop_, so it still runs even when the destructor has
        // already set stop_.
        if (call_ && !done_) {
            lock.unlock();
            try {
                call_(context_);
            } catch (...) {
                thrown_ = std::current_exception();
            }
            lock.lock();
            done_ = true;
            changed_.notify_all();
            continue;
        }
        return;
    }
}

}  // namespace frayline
