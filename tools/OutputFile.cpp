#include "tools/OutputFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/HostError.h"
#include "tools/Interruption.h"
#include "tools/StandardStreams.h"

namespace frayline {

void CannotWrite(const std::string& name, const std::string& why)
{
    throw HostError("cannot write " + name + ": " + why);
}

namespace {

// Writes into something that is not a plain file (a device, a pipe, the
// target of a link that leads nowhere yet) as it is: replacing it would
// break it for everyone else.
void WriteThrough(const std::string& path, const std::string& name,
                  const std::function<std::string(int)>& encode)
{
    int descriptor = -1;
    do
        descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    while (descriptor < 0 && errno == EINTR && !Interruption::Signal());
    if (descriptor < 0) {
        const int error = errno;
        Interruption::Check();
        CannotWrite(name, std::strerror(error));
    }
    const std::string why = encode(descriptor);
    if (!why.empty())
        CannotWrite(name, why);
}

}  // namespace

void WriteOutputFile(const std::string& path, const std::function<std::string(int)>& encode)
{
    const std::string name = path == "-" ? "standard output" : path;

    if (path == "-") {
        if (StandardStreams::Closed(STDOUT_FILENO))
            CannotWrite(name, "it is closed");
        if (isatty(STDOUT_FILENO))
            CannotWrite(name, "it is a terminal: pipe it on, or give -o FILE");
        const int descriptor = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (descriptor < 0)
            CannotWrite(name, std::strerror(errno));
        const std::string why = encode(descriptor);
        if (!why.empty())
            CannotWrite(name, why);
        return;
    }

    // A link is followed: its target gets the picture, the link stays.
    std::string target = path;
    struct stat status {};
    if (lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        char* resolved = realpath(path.c_str(), nullptr);
        if (!resolved) {
            WriteThrough(path, name, encode);
            return;
        }
        target = resolved;
        std::free(resolved);
    }
    if (stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        WriteThrough(target, name, encode);
        return;
    }

    // A plain file, new or not, appears whole or not at all: written beside
    // its final name, so the rename stays on one file system. The counter
    // keeps names apart when several threads write at once.
    static std::atomic<unsigned> serial{0};
    TemporaryFile temporary(target + ".tmp-" + std::to_string(getpid()) + "-" +
                            std::to_string(serial++));
    const int descriptor =
        open(temporary.Path().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        const int error = errno;
        temporary.Release();  // not made: nothing to remove
        CannotWrite(name, std::strerror(error));
    }
    std::string why = encode(descriptor);
    if (why.empty() && std::rename(temporary.Path().c_str(), target.c_str()) != 0)
        why = std::strerror(errno);
    if (!why.empty())
        CannotWrite(name, why);  // the temporary file goes with its owner
    temporary.Release();
}

}  // namespace frayline
