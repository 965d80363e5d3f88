/*
 * Swaps a set of the loader's global GL function pointers for wrappers that append a formatted
 * call string to a shared list before forwarding to the driver's function, and puts the old
 * pointers back on destruction. The constructor looks up each driver function by name through
 * GLContext::ProcAddress, saves the loader's current pointer and installs the wrapper, then clears
 * the list and turns recording on. The list and the recording flag are file-level state shared by
 * every wrapper and every counter, so Counts, Calls and Reset all read the same calls. Where
 * FRAYLINE_WRAP_GL11 is defined, four OpenGL 1.1 functions are also recorded through
 * linker-wrapped symbols that append to the same list.
 */
#include "support/GLCallCounter.h"

#include <stdexcept>

#include "host/GLContext.h"
#include "platform/GL.h"

namespace frayline::gl {

void AppendArgument(std::ostringstream& out, float value)
{
    // Nine significant digits are enough to round-trip any float, so a recorded argument can be
    // compared exactly as text; the precision stays set on the stream for the arguments after it.
    out << std::setprecision(9) << value;
}

void AppendArgument(std::ostringstream& out, double value)
{
    // Doubles are narrowed to float first, so a double prints with the same nine digits as the
    // float a GL call would receive; e.g. 0.1 prints as 0.100000001.
    AppendArgument(out, static_cast<float>(value));
}

void AppendArgument(std::ostringstream& out, const char* value)
{
    // Quoted, so a uniform name reads as glGetUniformLocation(3, "x").
    out << '"' << value << '"';
}

// GLint values reach this overload through the header's int overload, and GLenum and GLuint reach
// the unsigned one, each widened to 64 bits so one overload per signedness covers them.
void AppendArgument(std::ostringstream& out, int64_t value)
{
    out << value;
}

void AppendArgument(std::ostringstream& out, uint64_t value)
{
    out << value;
}

namespace {

// Off until a counter's constructor has installed every wrapper, and off again at the start of the
// destructor, so wrappers called outside a counter's life forward without recording.
bool recording = false;
// Every wrapper appends here in call order, one string per call as built by Call; being
// file-level, it is shared by all counters.
std::vector<std::string> calls;

// Formats the call only while recording; overload resolution on each argument's type picks the
// AppendArgument that prints it.
template <typename... Arguments> void Record(const char* name, Arguments... arguments)
{
    if (recording)
        calls.push_back(Call(name, arguments...));
}

// One entry point of the loader: the driver's own function, looked up by
// name rather than taken from the loader's pointer (an on-demand pointer not
// yet bound would rebind itself on its first call and drop the wrapper), and
// the pointer the counter replaced.
template <typename Function> struct EntryPoint {
    // The function each wrapper forwards to, set by Install from ProcAddress.
    Function driver = nullptr;
    // The loader's pointer as it was before Install, put back by Restore.
    Function saved = nullptr;
};

// One entry per wrapped function, at file level because the wrappers are plain functions that
// cannot carry state and must reach their driver pointer from here.
EntryPoint<PFNGLACTIVETEXTUREPROC> activeTexture;
EntryPoint<PFNGLMULTITEXCOORD2FPROC> multiTexCoord2f;
EntryPoint<PFNGLCREATEPROGRAMPROC> createProgram;
EntryPoint<PFNGLCREATESHADERPROC> createShader;
EntryPoint<PFNGLSHADERSOURCEPROC> shaderSource;
EntryPoint<PFNGLCOMPILESHADERPROC> compileShader;
EntryPoint<PFNGLGETSHADERIVPROC> getShaderiv;
EntryPoint<PFNGLGETSHADERINFOLOGPROC> getShaderInfoLog;
EntryPoint<PFNGLATTACHSHADERPROC> attachShader;
EntryPoint<PFNGLLINKPROGRAMPROC> linkProgram;
EntryPoint<PFNGLGETPROGRAMIVPROC> getProgramiv;
EntryPoint<PFNGLUSEPROGRAMPROC> useProgram;
EntryPoint<PFNGLGETUNIFORMLOCATIONPROC> getUniformLocation;
EntryPoint<PFNGLUNIFORM1IPROC> uniform1i;
EntryPoint<PFNGLUNIFORM1FPROC> uniform1f;
EntryPoint<PFNGLUNIFORM2FPROC> uniform2f;
EntryPoint<PFNGLDELETESHADERPROC> deleteShader;
EntryPoint<PFNGLDELETEPROGRAMPROC> deleteProgram;

// Each wrapper records its name and its plain-value arguments, then forwards every argument
// unchanged to the driver's function; it uses the loader's calling convention so it can sit in the
// loader's pointer.
void GLAD_API_PTR RecordActiveTexture(GLenum texture)
{
    Record("glActiveTexture", texture);
    activeTexture.driver(texture);
}

void GLAD_API_PTR RecordMultiTexCoord2f(GLenum target, GLfloat s, GLfloat t)
{
    Record("glMultiTexCoord2f", target, s, t);
    multiTexCoord2f.driver(target, s, t);
}

GLuint GLAD_API_PTR RecordCreateProgram()
{
    Record("glCreateProgram");
    return createProgram.driver();
}

GLuint GLAD_API_PTR RecordCreateShader(GLenum type)
{
    Record("glCreateShader", type);
    return createShader.driver(type);
}

void GLAD_API_PTR RecordShaderSource(GLuint shader, GLsizei count, const GLchar* const* string,
                                     const GLint* length)
{
    // The source strings and lengths are pointers and go unrecorded, so a single-string upload
    // reads glShaderSource(5, 1).
    Record("glShaderSource", shader, count);
    shaderSource.driver(shader, count, string, length);
}

void GLAD_API_PTR RecordCompileShader(GLuint shader)
{
    Record("glCompileShader", shader);
    compileShader.driver(shader);
}

void GLAD_API_PTR RecordGetShaderiv(GLuint shader, GLenum pname, GLint* params)
{
    // params is an output pointer, so only shader and pname are recorded.
    Record("glGetShaderiv", shader, pname);
    getShaderiv.driver(shader, pname, params);
}

void GLAD_API_PTR RecordGetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length,
                                         GLchar* infoLog)
{
    Record("glGetShaderInfoLog", shader, bufSize);
    getShaderInfoLog.driver(shader, bufSize, length, infoLog);
}

void GLAD_API_PTR RecordAttachShader(GLuint program, GLuint shader)
{
    Record("glAttachShader", program, shader);
    attachShader.driver(program, shader);
}

void GLAD_API_PTR RecordLinkProgram(GLuint program)
{
    Record("glLinkProgram", program);
    linkProgram.driver(program);
}

void GLAD_API_PTR RecordGetProgramiv(GLuint program, GLenum pname, GLint* params)
{
    Record("glGetProgramiv", program, pname);
    getProgramiv.driver(program, pname, params);
}

void GLAD_API_PTR RecordUseProgram(GLuint program)
{
    Record("glUseProgram", program);
    useProgram.driver(program);
}

GLint GLAD_API_PTR RecordGetUniformLocation(GLuint program, const GLchar* name)
{
    // The name is read and copied into the record at the time of the call.
    Record("glGetUniformLocation", program, name);
    return getUniformLocation.driver(program, name);
}

void GLAD_API_PTR RecordUniform1i(GLint location, GLint v0)
{
    Record("glUniform1i", location, v0);
    uniform1i.driver(location, v0);
}

void GLAD_API_PTR RecordUniform1f(GLint location, GLfloat v0)
{
    Record("glUniform1f", location, v0);
    uniform1f.driver(location, v0);
}

void GLAD_API_PTR RecordUniform2f(GLint location, GLfloat v0, GLfloat v1)
{
    Record("glUniform2f", location, v0, v1);
    uniform2f.driver(location, v0, v1);
}

void GLAD_API_PTR RecordDeleteShader(GLuint shader)
{
    Record("glDeleteShader", shader);
    deleteShader.driver(shader);
}

void GLAD_API_PTR RecordDeleteProgram(GLuint program)
{
    Record("glDeleteProgram", program);
    deleteProgram.driver(program);
}

template <typename Function>
void Install(EntryPoint<Function>& entry, Function& pointer, Function wrapper, const char* name)
{
    // When the context offers no such function, the throw comes before the loader's pointer is
    // touched, so this entry point stays as it was.
    entry.driver = reinterpret_cast<Function>(GLContext::ProcAddress(name));
    if (entry.driver == nullptr)
        throw std::runtime_error(std::string("no GL entry point ") + name);
    // Saved before the overwrite; in the other order the wrapper itself would be saved and Restore
    // would leave it in place.
    entry.saved = pointer;
    pointer = wrapper;
}

template <typename Function> void Restore(EntryPoint<Function>& entry, Function& pointer)
{
    // Only the loader's pointer changes; entry.driver keeps its value until the next Install
    // overwrites it.
    pointer = entry.saved;
}

}  // namespace

GLCallCounter::GLCallCounter()
{
    Install(activeTexture, glad_glActiveTexture, RecordActiveTexture, "glActiveTexture");
    Install(multiTexCoord2f, glad_glMultiTexCoord2f, RecordMultiTexCoord2f, "glMultiTexCoord2f");
    Install(createProgram, glad_glCreateProgram, RecordCreateProgram, "glCreateProgram");
    Install(createShader, glad_glCreateShader, RecordCreateShader, "glCreateShader");
    Install(shaderSource, glad_glShaderSource, RecordShaderSource, "glShaderSource");
    Install(compileShader, glad_glCompileShader, RecordCompileShader, "glCompileShader");
    Install(getShaderiv, glad_glGetShaderiv, RecordGetShaderiv, "glGetShaderiv");
    Install(getShaderInfoLog, glad_glGetShaderInfoLog, RecordGetShaderInfoLog,
            "glGetShaderInfoLog");
    Install(attachShader, glad_glAttachShader, RecordAttachShader, "glAttachShader");
    Install(linkProgram, glad_glLinkProgram, RecordLinkProgram, "glLinkProgram");
    Install(getProgramiv, glad_glGetProgramiv, RecordGetProgramiv, "glGetProgramiv");
    Install(useProgram, glad_glUseProgram, RecordUseProgram, "glUseProgram");
    Install(getUniformLocation, glad_glGetUniformLocation, RecordGetUniformLocation,
            "glGetUniformLocation");
    Install(uniform1i, glad_glUniform1i, RecordUniform1i, "glUniform1i");
    Install(uniform1f, glad_glUniform1f, RecordUniform1f, "glUniform1f");
    Install(uniform2f, glad_glUniform2f, RecordUniform2f, "glUniform2f");
    Install(deleteShader, glad_glDeleteShader, RecordDeleteShader, "glDeleteShader");
    Install(deleteProgram, glad_glDeleteProgram, RecordDeleteProgram, "glDeleteProgram");
    // Clearing drops whatever an earlier counter left in the shared list, and recording starts
    // only once all eighteen wrappers are in place.
    Reset();
    recording = true;
}

GLCallCounter::~GLCallCounter()
{
    // Recording stops before the pointers go back; the shared list is kept, so Calls still shows
    // it until the next Reset or constructor.
    recording = false;
    Restore(activeTexture, glad_glActiveTexture);
    Restore(multiTexCoord2f, glad_glMultiTexCoord2f);
    Restore(createProgram, glad_glCreateProgram);
    Restore(createShader, glad_glCreateShader);
    Restore(shaderSource, glad_glShaderSource);
    Restore(compileShader, glad_glCompileShader);
    Restore(getShaderiv, glad_glGetShaderiv);
    Restore(getShaderInfoLog, glad_glGetShaderInfoLog);
    Restore(attachShader, glad_glAttachShader);
    Restore(linkProgram, glad_glLinkProgram);
    Restore(getProgramiv, glad_glGetProgramiv);
    Restore(useProgram, glad_glUseProgram);
    Restore(getUniformLocation, glad_glGetUniformLocation);
    Restore(uniform1i, glad_glUniform1i);
    Restore(uniform1f, glad_glUniform1f);
    Restore(uniform2f, glad_glUniform2f);
    Restore(deleteShader, glad_glDeleteShader);
    Restore(deleteProgram, glad_glDeleteProgram);
}

// Counts by name only: each string is cut at its first '(' and matched against five names, so
// calls to the other wrapped functions appear in Calls but are not counted. E.g. "glUseProgram(3)"
// gives the name glUseProgram and adds one to useProgram.
GLCallCounts GLCallCounter::Counts() const
{
    GLCallCounts counts;
    for (const std::string& call : calls) {
        const std::string name = call.substr(0, call.find('('));
        if (name == "glLinkProgram")
            ++counts.linkProgram;
        else if (name == "glUseProgram")
            ++counts.useProgram;
        else if (name == "glDeleteShader")
            ++counts.deleteShader;
        else if (name == "glDeleteProgram")
            ++counts.deleteProgram;
        else if (name == "glGetUniformLocation")
            ++counts.getUniformLocation;
    }
    return counts;
}

const std::vector<std::string>& GLCallCounter::Calls() const
{
    // A reference to the shared list, so it reflects later calls and Reset as they happen.
    return calls;
}

void GLCallCounter::Reset()
{
    // Recording and the installed wrappers are left as they are.
    calls.clear();
}

#if defined(FRAYLINE_WRAP_GL11)
// Fixed at build time: true only when the four OpenGL 1.1 wrappers below are compiled in.
bool GLCallCounter::SeesSystemEntryPoints()
{
    return true;
}
#else
bool GLCallCounter::SeesSystemEntryPoints()
{
    return false;
}
#endif

}  // namespace frayline::gl

#if defined(FRAYLINE_WRAP_GL11)
// The four OpenGL 1.1 names, linked with --wrap: every call in this
// executable reaches these, and __real_ is the system library's function.
extern "C" {
void GLAD_API_PTR __real_glBindTexture(GLenum target, GLuint texture);
void GLAD_API_PTR __real_glBegin(GLenum mode);
void GLAD_API_PTR __real_glEnd();
void GLAD_API_PTR __real_glVertex2f(GLfloat x, GLfloat y);

// These go through the same Record and shared list as the loader wrappers, so they appear in Calls
// in order among the others, though Counts counts none of them.
void GLAD_API_PTR __wrap_glBindTexture(GLenum target, GLuint texture)
{
    frayline::gl::Record("glBindTexture", target, texture);
    __real_glBindTexture(target, texture);
}

void GLAD_API_PTR __wrap_glBegin(GLenum mode)
{
    frayline::gl::Record("glBegin", mode);
    __real_glBegin(mode);
}

void GLAD_API_PTR __wrap_glEnd()
{
    frayline::gl::Record("glEnd");
    __real_glEnd();
}

void GLAD_API_PTR __wrap_glVertex2f(GLfloat x, GLfloat y)
{
    frayline::gl::Record("glVertex2f", x, y);
    __real_glVertex2f(x, y);
}
}
#endif
