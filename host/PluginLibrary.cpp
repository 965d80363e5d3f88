/*
 * Opens a plugin binary with the platform loader, finds plugMain, and attaches the chosen clock.
 * Every other member is a thin call of plugMain with an FFGL function code, an input value and an
 * instance handle. Call returns the raw answer, Call32 keeps its low 32 bits, and CallPointer
 * turns failure answers into null. The constructor runs the file check, opens the library, looks
 * up the entry and attaches the clock, in that order. Any failure after the library is opened
 * closes it before throwing, and the destructor detaches the clock before closing.
 */
#include "host/PluginLibrary.h"

#include "host/BinaryCheck.h"
#include "host/ClockImports.h"
#include "host/HostError.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace frayline {
namespace {

// The operating system's part: open, look up, close, and say why not.
#if defined(_WIN32)

std::string LastError()
{
    char* text = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER has the system allocate the text and store its address
    // through the pointer passed, hence &text cast to char*. LocalFree then releases it.
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, GetLastError(), 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = length ? std::string(text, length) : "unknown error";
    LocalFree(text);
    // System messages end in a period and a line break; both are stripped so the reason can sit
    // inside a longer HostError message.
    while (!reason.empty() &&
           (reason.back() == '\n' || reason.back() == '\r' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

void* OpenLibrary(const std::string& path, std::string& reason)
{
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module)
        reason = LastError();
    return reinterpret_cast<void*>(module);
}

PlugMainFunction FindEntry(void* handle)
{
    FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(handle), "plugMain");
    return reinterpret_cast<PlugMainFunction>(reinterpret_cast<void (*)()>(address));
}

void CloseLibrary(void* handle)
{
    FreeLibrary(reinterpret_cast<HMODULE>(handle));
}

#else

void* OpenLibrary(const std::string& path, std::string& reason)
{
    // dlopen searches the library path for a bare name; a host means the file.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here with a reason
    // rather than at a later call. RTLD_LOCAL keeps the plugin's symbols away from libraries
    // loaded after it.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        // dlerror can return null, so the reason falls back to fixed text.
        reason = error ? error : "unknown error";
        // dlerror starts with the file name, which the message already has.
        if (reason.compare(0, file.size() + 2, file + ": ") == 0)
            reason.erase(0, file.size() + 2);
    }
    return handle;
}

PlugMainFunction FindEntry(void* handle)
{
    return reinterpret_cast<PlugMainFunction>(dlsym(handle, "plugMain"));
}

void CloseLibrary(void* handle)
{
    dlclose(handle);
}

#endif

// A record's address as plugMain's input.
template <typename T> MixedValue Pass(T* pointer)
{
    // The record's address travels in plugMain's integer input slot.
    return reinterpret_cast<MixedValue>(pointer);
}

bool IsFailure(MixedValue answer)
{
    // Any of three answers counts as failure: 0, all bits set, or FF_FAIL in the low 32 bits.
    return answer == 0 || answer == FF_ALLBITS || static_cast<uint32_t>(answer) == FF_FAIL;
}

}  // namespace

PluginLibrary::PluginLibrary(const std::string& path, PluginClock clock)
    : path_(path), clock_(clock)
{
    // The file is checked before loading, so a wrong-processor, non-DLL or cut-short file gets a
    // readable reason instead of a loader error. When the check returns "", the loader's own
    // reason is used.
    std::string reason = BinaryProblem(path);
    if (!reason.empty())
        throw HostError("plugin not found: " + path + ": " + reason);
    handle_ = OpenLibrary(path, reason);
    if (!handle_)
        throw HostError("plugin not found: " + path + ": " + reason);
    entry_ = FindEntry(handle_);
    if (!entry_) {
        // A throwing constructor runs no destructor, so the library must be closed here.
        CloseLibrary(handle_);
        throw HostError("no plugMain in " + path);
    }
    try {
        AttachClock(handle_, clock_, path);
    } catch (...) {
        CloseLibrary(handle_);
        throw;
    }
}

PluginLibrary::~PluginLibrary()
{
    // The clock is detached while the library is still loaded, before it is closed.
    DetachClock(handle_, clock_);
    CloseLibrary(handle_);
}

MixedValue PluginLibrary::Call(uint32_t code, MixedValue input, uintptr_t instance) const
{
    // entry_ is non-null for every constructed object, because the constructor throws without it.
    return entry_(code, input, instance);
}

uint32_t PluginLibrary::Call32(uint32_t code, MixedValue input, uintptr_t instance) const
{
    // Codes such as FF_SUCCESS and FF_FAIL sit in the low 32 bits, so those are all that is kept.
    return static_cast<uint32_t>(entry_(code, input, instance));
}

const void* PluginLibrary::CallPointer(uint32_t code, MixedValue input, uintptr_t instance) const
{
    const MixedValue answer = entry_(code, input, instance);
    // A failure answer becomes null, so callers can test for null alone.
    return IsFailure(answer) ? nullptr : reinterpret_cast<const void*>(answer);
}

const PluginInfoStruct* PluginLibrary::GetInfo() const
{
    return static_cast<const PluginInfoStruct*>(CallPointer(FF_GETINFO));
}

uint32_t PluginLibrary::Initialise() const
{
    return Call32(FF_INITIALISE);
}

uint32_t PluginLibrary::Deinitialise() const
{
    return Call32(FF_DEINITIALISE);
}

uint32_t PluginLibrary::ProcessFrame(uintptr_t instance, void* frame) const
{
    return Call32(FF_PROCESSFRAME, Pass(frame), instance);
}

uint32_t PluginLibrary::NumParameters() const
{
    return Call32(FF_GETNUMPARAMETERS);
}

const char* PluginLibrary::ParameterName(uint32_t index) const
{
    return static_cast<const char*>(CallPointer(FF_GETPARAMETERNAME, index));
}

MixedValue PluginLibrary::ParameterDefault(uint32_t index) const
{
    return Call(FF_GETPARAMETERDEFAULT, index);
}

const char* PluginLibrary::ParameterDisplay(uintptr_t instance, uint32_t index) const
{
    return static_cast<const char*>(CallPointer(FF_GETPARAMETERDISPLAY, index, instance));
}

uint32_t PluginLibrary::SetParameter(uintptr_t instance, uint32_t index, float value) const
{
    // The float travels as its bit pattern inside a record on this stack frame, which stays alive
    // for the whole call.
    const SetParameterStruct record{index, FloatBits(value)};
    return Call32(FF_SETPARAMETER, Pass(&record), instance);
}

uint32_t PluginLibrary::GetParameterBits(uintptr_t instance, uint32_t index) const
{
    return Call32(FF_GETPARAMETER, index, instance);
}

float PluginLibrary::GetParameter(uintptr_t instance, uint32_t index) const
{
    // Turns the 32-bit answer back into a float, the reverse of FloatBits in SetParameter.
    return BitsFloat(GetParameterBits(instance, index));
}

uint32_t PluginLibrary::PluginCaps(uint32_t capability) const
{
    return Call32(FF_GETPLUGINCAPS, capability);
}

MixedValue PluginLibrary::Instantiate(const void* videoInfo) const
{
    return Call(FF_INSTANTIATE, Pass(videoInfo));
}

uint32_t PluginLibrary::Deinstantiate(uintptr_t instance) const
{
    return Call32(FF_DEINSTANTIATE, 0, instance);
}

const PluginExtendedInfoStruct* PluginLibrary::GetExtendedInfo() const
{
    return static_cast<const PluginExtendedInfoStruct*>(CallPointer(FF_GETEXTENDEDINFO));
}

uint32_t PluginLibrary::ProcessFrameCopy(uintptr_t instance, void* frames) const
{
    return Call32(FF_PROCESSFRAMECOPY, Pass(frames), instance);
}

uint32_t PluginLibrary::ParameterType(uint32_t index) const
{
    return Call32(FF_GETPARAMETERTYPE, index);
}

uint32_t PluginLibrary::InputStatus(uintptr_t instance, uint32_t input) const
{
    return Call32(FF_GETINPUTSTATUS, input, instance);
}

uint32_t PluginLibrary::ProcessOpenGL(uintptr_t instance, ProcessOpenGLStruct* frame) const
{
    return Call32(FF_PROCESSOPENGL, Pass(frame), instance);
}

MixedValue PluginLibrary::InstantiateGL(const FFGLViewportStruct* viewport) const
{
    // The viewport's address is the input. The raw answer is returned whole, because an instance
    // handle can use more than 32 bits.
    return Call(FF_INSTANTIATEGL, Pass(viewport));
}

uint32_t PluginLibrary::DeinstantiateGL(uintptr_t instance) const
{
    // Takes the handle InstantiateGL gave, with no input value.
    return Call32(FF_DEINSTANTIATEGL, 0, instance);
}

uint32_t PluginLibrary::SetTime(uintptr_t instance, const double* time) const
{
    return Call32(FF_SETTIME, Pass(time), instance);
}

uint32_t PluginLibrary::Connect(uintptr_t instance) const
{
    return Call32(FF_CONNECT, 0, instance);
}

uint32_t PluginLibrary::Disconnect(uintptr_t instance) const
{
    return Call32(FF_DISCONNECT, 0, instance);
}

uint32_t PluginLibrary::Resize(uintptr_t instance, MixedValue input) const
{
    // The input is passed on unchanged, and only the low 32 bits of the answer are kept.
    return Call32(FF_RESIZE, input, instance);
}

uint32_t PluginLibrary::ParameterExtra1(uint32_t index) const
{
    return Call32(FF_GETPARAMETEREXTRA1, index);
}

uint32_t PluginLibrary::ParameterExtra2(uint32_t index) const
{
    return Call32(FF_GETPARAMETEREXTRA2, index);
}

MixedValue PluginLibrary::PrototypeQuery() const
{
    // The raw answer is returned whole, with no failure check.
    return Call(FF_PROTOTYPEQUERY);
}

}  // namespace frayline
