/*
 * Writes each line to standard error with a prefix, under a mutex, and skips a line equal to the
 * one just before it.
 */
#include "frei0r/Say.h"

#include <cstdio>
#include <mutex>

namespace frayline {

void Say(const std::string& line)
{
    static std::mutex mutex;
    static std::string last;
    std::lock_guard<std::mutex> lock(mutex);
    if (line == last)
        return;
    last = line;
    std::fprintf(stderr, "frayline: %s\n", line.c_str());
    std::fflush(stderr);
}

}  // namespace frayline
