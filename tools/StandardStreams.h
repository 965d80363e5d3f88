#pragma once

namespace frayline {

// Standard input, output and error as the tool found them. A stream that
// was closed gets a harmless stand-in at once, so that no pipe or file the
// tool opens later takes its number (a pipe on descriptor 0 would be read
// as the input); Closed() still tells the truth about it.
class StandardStreams {
public:
    // Call first thing, before any file or thread is opened.
    static void Reserve();

    static bool Closed(int descriptor);
};

}  // namespace frayline
