// Two copies of host/ in one process, each in a module of its own
// (HostCopy.cpp), sharing one plugin binary: the slots are the process's,
// the clock's records each copy's.

#include <dlfcn.h>
#include <time.h>

#include <string>

#include <gtest/gtest.h>

namespace {

struct HostCopy {
    explicit HostCopy(const char* path) : handle(dlopen(path, RTLD_NOW | RTLD_LOCAL))
    {
        if (!handle)
            return;
        open = reinterpret_cast<const char* (*)(const char*, int)>(dlsym(handle, "HostCopyOpen"));
        setTime = reinterpret_cast<void (*)(double)>(dlsym(handle, "HostCopySetTime"));
        read = reinterpret_cast<long long (*)(unsigned)>(dlsym(handle, "HostCopyRead"));
        close = reinterpret_cast<void (*)()>(dlsym(handle, "HostCopyClose"));
    }
    ~HostCopy()
    {
        if (handle)
            dlclose(handle);
    }
    void* handle;
    const char* (*open)(const char*, int) = nullptr;
    void (*setTime)(double) = nullptr;
    long long (*read)(unsigned) = nullptr;
    void (*close)() = nullptr;
};

constexpr long long Second = 1000000000;

void ExpectRefusedInOneLine(const char* error)
{
    ASSERT_NE(error, nullptr);
    const std::string line = error;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_NE(line.find("another copy of the host"), std::string::npos) << line;
}

TEST(HostCopies, TheSecondCopyNeverLosesItsVirtualTimeToTheFirst)
{
    HostCopy first(FRAYLINE_HOST_COPY_A_PATH), second(FRAYLINE_HOST_COPY_B_PATH);
    ASSERT_TRUE(first.handle && first.open) << dlerror();
    ASSERT_TRUE(second.handle && second.open) << dlerror();
    first.setTime(5.0);
    second.setTime(7.0);

    ASSERT_EQ(first.open(FRAYLINE_CLOCK_PROBE_PATH, 1), nullptr);
    EXPECT_EQ(first.read(CLOCK_MONOTONIC), 5 * Second);
    const char* error = second.open(FRAYLINE_CLOCK_PROBE_PATH, 1);
    if (error) {
        // Refused while the first holds it: neither clock nor the first's
        // time is touched, and the real clock is refused the same way.
        ExpectRefusedInOneLine(error);
        ExpectRefusedInOneLine(second.open(FRAYLINE_CLOCK_PROBE_PATH, 0));
        EXPECT_EQ(first.read(CLOCK_MONOTONIC), 5 * Second);
        first.close();
        ASSERT_EQ(second.open(FRAYLINE_CLOCK_PROBE_PATH, 1), nullptr);
    } else {
        first.close();
    }
    EXPECT_EQ(second.read(CLOCK_MONOTONIC), 7 * Second);
    second.close();
}

}  // namespace
