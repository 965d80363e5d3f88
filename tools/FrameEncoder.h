#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/Channel.h"
#include "tools/Image.h"

namespace frayline {

// The PNG files of a sequence, encoded and written on as many threads as
// the machine has, fed through a bounded queue so that drawing never runs
// far ahead of writing. Frames may be written in any order; a failure
// closes the queue at once, and the failure reported is that of the
// earliest frame (in frame order) that failed.
//
// The owner of its threads: the destructor stops them and waits on every
// path, an exception in the drawing loop included. Frames already queued
// are still written then, unless a signal asked the tool to stop.
class FrameEncoder {
public:
    // `pattern` as FramePath takes it; `threads` 0 for one per hardware
    // thread.
    FrameEncoder(std::string pattern, unsigned threads = 0);
    ~FrameEncoder();

    FrameEncoder(const FrameEncoder&) = delete;
    FrameEncoder& operator=(const FrameEncoder&) = delete;

    // Queues frame `index`, waiting while the queue is full. False once a
    // frame has failed: the caller stops drawing and calls Finish().
    bool Push(uint32_t index, Image frame);

    // Writes what is queued and waits for the threads. Throws the first
    // failure's HostError, naming its file.
    void Finish();

    unsigned Threads() const { return unsigned(threads_.size()); }

private:
    void Work();
    void Stop();

    std::string pattern_;
    Channel<std::pair<uint32_t, Image>> queue_;
    std::mutex mutex_;
    bool failed_ = false;
    uint32_t failedIndex_ = 0;
    std::string failure_;
    std::vector<std::thread> threads_;
};

}  // namespace frayline
