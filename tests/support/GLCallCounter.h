#pragma once

// Records the calls that in-process code makes to the GL entry points the
// plugin uses, in order, with their arguments.
//
// The loader's entry points are global function pointers shared by
// everything linked into one executable, the plugin's objects included. While
// a counter lives, those pointers lead through recording wrappers to the
// driver's functions; the destructor puts the old pointers back. The four
// OpenGL 1.1 names the plugin calls straight from the system's GL library
// (glBindTexture, glBegin, glEnd, glVertex2f) are seen where the executable
// is linked with --wrap for them (FRAYLINE_WRAP_GL11, Linux builds): see
// SeesSystemEntryPoints. One counter at a time, on the thread with the
// context current.

#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

namespace frayline::gl {

struct GLCallCounts {
    uint32_t linkProgram = 0;
    uint32_t useProgram = 0;
    uint32_t deleteShader = 0;
    uint32_t deleteProgram = 0;
    uint32_t getUniformLocation = 0;
};

// One recorded call as the counter writes it: the name, then the arguments
// in parentheses, separated by ", ". Integers in decimal, floats with nine
// significant digits, names in quotes; pointers to data are left out (so
// glShaderSource(shader, count) and glGetShaderiv(shader, pname)).
void AppendArgument(std::ostringstream& out, float value);
void AppendArgument(std::ostringstream& out, double value);
void AppendArgument(std::ostringstream& out, const char* value);
void AppendArgument(std::ostringstream& out, int64_t value);
void AppendArgument(std::ostringstream& out, uint64_t value);
inline void AppendArgument(std::ostringstream& out, int value)
{
    AppendArgument(out, int64_t(value));
}
inline void AppendArgument(std::ostringstream& out, unsigned value)
{
    AppendArgument(out, uint64_t(value));
}

template <typename... Arguments> std::string Call(const char* name, Arguments... arguments)
{
    std::ostringstream out;
    out << name << '(';
    const char* separator = "";
    ((out << separator, AppendArgument(out, arguments), separator = ", "), ...);
    static_cast<void>(separator);
    out << ')';
    return out.str();
}

class GLCallCounter {
public:
    GLCallCounter();
    ~GLCallCounter();

    GLCallCounter(const GLCallCounter&) = delete;
    GLCallCounter& operator=(const GLCallCounter&) = delete;

    GLCallCounts Counts() const;
    // Every call since construction or the last Reset, in order.
    const std::vector<std::string>& Calls() const;
    void Reset();

    // Whether the four OpenGL 1.1 calls are recorded in this executable.
    static bool SeesSystemEntryPoints();
};

}  // namespace frayline::gl
