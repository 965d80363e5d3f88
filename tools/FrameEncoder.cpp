/*
 * Writes numbered PNG frames on worker threads that take index and image pairs from a bounded
 * queue holding two frames per thread. Each worker writes its frame to FramePath(pattern_, index);
 * on failure it records the lowest failing index under mutex_ and closes the queue, so Push
 * returns false. Finish closes the queue, joins the workers and rethrows the recorded failure.
 */
#include "tools/FrameEncoder.h"

#include <algorithm>
#include <new>

#include "host/HostError.h"
#include "tools/FramePattern.h"
#include "tools/Interruption.h"

namespace frayline {

FrameEncoder::FrameEncoder(std::string pattern, unsigned threads)
    : pattern_(std::move(pattern)),
      queue_(2 * std::max(1u, threads ? threads : std::thread::hardware_concurrency()))
{
    // The count matches the queue's sizing: threads 0 with no reported hardware threads still
    // gives one worker and a capacity of 2.
    const unsigned count = std::max(1u, threads ? threads : std::thread::hardware_concurrency());
    try {
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this] { Work(); });
    } catch (...) {
        // Workers that have already started must be joined before the exception leaves, since
        // destroying a joinable std::thread calls std::terminate.
        Stop();
        throw;
    }
}

FrameEncoder::~FrameEncoder()
{
    Stop();
}

bool FrameEncoder::Push(uint32_t index, Image frame)
{
    return queue_.Push({index, std::move(frame)});
}

void FrameEncoder::Finish()
{
    Stop();
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_)
        throw HostError(failure_);
}

void FrameEncoder::Stop()
{
    queue_.Close();
    for (std::thread& thread : threads_)
        if (thread.joinable())
            thread.join();
}

void FrameEncoder::Work()
{
    while (std::optional<std::pair<uint32_t, Image>> frame = queue_.Pop()) {
        if (Interruption::Signal()) {
            queue_.Close();  // a drawing loop waiting to push gives up
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Past a failure, only earlier frames are still worth trying:
            // one of them may be the first to fail.
            if (failed_ && frame->first > failedIndex_)
                continue;
        }
        std::string problem;
        try {
            WritePng(FramePath(pattern_, frame->first), frame->second);
        } catch (const std::bad_alloc&) {
            problem = "out of memory writing " + FramePath(pattern_, frame->first);
        } catch (const std::exception& error) {
            problem = error.what();
        }
        if (problem.empty())
            continue;
        std::lock_guard<std::mutex> lock(mutex_);
        // If frame 7 fails after frame 9 has failed, frame 7 replaces it, so the report names the
        // earliest failed frame whatever order the threads finish in.
        if (!failed_ || frame->first < failedIndex_) {
            failed_ = true;
            failedIndex_ = frame->first;
            failure_ = problem;
        }
        queue_.Close();
    }
}

}  // namespace frayline
