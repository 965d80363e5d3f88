// The GL loader's lookup: which answers of a driver count as an address,
// and which of its 18 names it binds. No context needed: the lookups are
// fed by hand.

#include <cstdint>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/GLLoader.h"

namespace {

using frayline::loader::Proc;

Proc AsProc(uintptr_t address)
{
    return reinterpret_cast<Proc>(address);
}

void Real()
{
}

// What the two lookups answer in one case.
uintptr_t contextAnswer = 0;
uintptr_t libraryAnswer = 0;
Proc Context(const char*)
{
    return AsProc(contextAnswer);
}
Proc Library(const char*)
{
    return AsProc(libraryAnswer);
}

// Some Windows drivers answer 1, 2, 3 or -1 from wglGetProcAddress for a
// name they do not serve; called, the frame would jump there.
TEST(Loader, DriverAnswersThatMeanNotHereAreNull)
{
    const uintptr_t real = reinterpret_cast<uintptr_t>(&Real);
    struct Case {
        uintptr_t context;
        uintptr_t library;
        uintptr_t resolved;
    };
    const Case cases[] = {
        {real, 0, real}, {0, real, real},           {1, real, real}, {2, real, real},
        {3, real, real}, {UINTPTR_MAX, real, real}, {1, 0, 0},       {2, 0, 0},
        {3, 0, 0},       {UINTPTR_MAX, 0, 0},       {0, 0, 0},       {1, UINTPTR_MAX, 0},
        {4, 0, 4},  // only those four values are special
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "context " << c.context << ", library " << c.library);
        contextAnswer = c.context;
        libraryAnswer = c.library;
        EXPECT_EQ(frayline::loader::Resolve("glCreateProgram", Context, Library),
                  AsProc(c.resolved));
    }
    for (uintptr_t odd : {uintptr_t(1), uintptr_t(2), uintptr_t(3), UINTPTR_MAX})
        EXPECT_EQ(frayline::loader::Usable(AsProc(odd)), nullptr) << odd;
}

// The loader binds the 18 names past OpenGL 1.1 and none of the four 1.1
// names, which come from the system's GL library.
TEST(Loader, BindsTheEighteenNamesPastOpenGL11)
{
    const std::set<std::string> expected = {
        "glActiveTexture",      "glMultiTexCoord2f", "glCreateProgram", "glCreateShader",
        "glShaderSource",       "glCompileShader",   "glGetShaderiv",   "glGetShaderInfoLog",
        "glAttachShader",       "glLinkProgram",     "glGetProgramiv",  "glUseProgram",
        "glGetUniformLocation", "glUniform1i",       "glUniform1f",     "glUniform2f",
        "glDeleteShader",       "glDeleteProgram"};
    std::set<std::string> bound;
    for (unsigned i = 0; i < frayline::loader::entryPointCount; ++i)
        bound.insert(frayline::loader::entryPoints[i]);
    EXPECT_EQ(frayline::loader::entryPointCount, 18u);
    EXPECT_EQ(bound, expected);
}

}  // namespace
