// libFuzzer target: the frei0r module, opened as a client opens it, driven
// through random sequences of its entry points decoded from the fuzzer's
// bytes, the way long-lived clients call it: f0r_init and f0r_deinit
// interleaved with live instances, instances made and destroyed in any
// order, indexes outside the parameter table, values and times that are
// not finite or beyond a float, and one instance updated from two threads
// at once.
//
// After every call the fuzzer checks what must always hold: a value read
// back is a float's, an index outside the table leaves the client's value
// alone, an instance of a valid size is made whenever the plugin is held,
// and an update writes the whole frame and nothing past it (AddressSanitizer
// guards the bounds). Each input ends by destroying what it made and
// balancing its inits, so inputs do not depend on each other.
//
// The input: a sequence of calls, each an operation byte and its payload,
// read front to back; missing bytes read as zero.

#include <dlfcn.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <frei0r.h>
}

namespace {

constexpr std::size_t maxCalls = 48;
constexpr std::size_t maxLive = 3;

struct Module {
    int (*init)();
    void (*deinit)();
    void (*get_plugin_info)(f0r_plugin_info_t*);
    void (*get_param_info)(f0r_param_info_t*, int);
    f0r_instance_t (*construct)(unsigned, unsigned);
    void (*destruct)(f0r_instance_t);
    void (*set_param_value)(f0r_instance_t, f0r_param_t, int);
    void (*get_param_value)(f0r_instance_t, f0r_param_t, int);
    void (*update)(f0r_instance_t, double, const uint32_t*, uint32_t*);
};

Module module;
int parameterCount = 0;

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "frei0r module fuzzer: %s\n", what);
    std::abort();
}

template <typename Function> void Find(void* handle, Function& function, const char* name)
{
    function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function)
        Fail(name);
}

class Reader {
public:
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool Empty() const { return position_ >= size_; }
    uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
    uint64_t U64()
    {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value |= uint64_t(Byte()) << (8 * i);
        return value;
    }

    // Mostly values a client sends, sometimes any bits at all.
    double Value()
    {
        static const double values[] = {0.0,
                                        0.5,
                                        1.0,
                                        0.8,
                                        -0.25,
                                        1.7,
                                        std::nan(""),
                                        std::numeric_limits<double>::infinity(),
                                        -std::numeric_limits<double>::infinity(),
                                        1e40,
                                        -1e40,
                                        double(FLT_MAX),
                                        std::nextafter(double(FLT_MAX), 1e300),
                                        std::numeric_limits<double>::denorm_min()};
        const uint8_t pick = Byte();
        if (pick < sizeof values / sizeof values[0])
            return values[pick];
        uint64_t bits = U64();
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }

    // Frame times: seconds, ffmpeg's milliseconds, its "no timestamp", or bits.
    double Time()
    {
        static const double times[] = {0.0,
                                       0.04,
                                       40.0,
                                       1e12,
                                       -1.0,
                                       -9223372036854775808.0 / 25.0,
                                       -9223372036854775808.0,
                                       std::nan(""),
                                       std::numeric_limits<double>::infinity()};
        const uint8_t pick = Byte();
        if (pick < sizeof times / sizeof times[0])
            return times[pick];
        if (pick < 200)
            return double(pick) / 25.0;
        uint64_t bits = U64();
        double time = 0.0;
        std::memcpy(&time, &bits, sizeof time);
        return time;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

struct Live {
    f0r_instance_t instance;
    unsigned width, height;
};

void Update(const Live& live, double time, bool inPlace)
{
    const std::size_t pixels = std::size_t(live.width) * live.height;
    std::vector<uint32_t> in(pixels), out(pixels, 0xDEADBEEF);
    for (std::size_t i = 0; i < pixels; ++i)
        in[i] = uint32_t(i * 2654435761u) | 0xFF000000u;
    if (inPlace) {
        module.update(live.instance, time, in.data(), in.data());
        return;
    }
    module.update(live.instance, time, in.data(), out.data());
    // The whole frame is written: drawn, or the input handed back.
    for (uint32_t pixel : out)
        if (pixel == 0xDEADBEEF)
            Fail("an update left the client's buffer unwritten");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The plugin beside the module is loaded and unloaded as inits and
    // instances come and go; libFuzzer keeps the addresses of its coverage
    // counters, so its mapping must outlive every unload.
    std::string plugin = FRAYLINE_FREI0R_MODULE;
    plugin = plugin.substr(0, plugin.rfind('/')) + "/frayline.ffgl";
    if (!dlopen(plugin.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))
        Fail(dlerror());
    void* handle = dlopen(FRAYLINE_FREI0R_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        Fail(dlerror());
    Find(handle, module.init, "f0r_init");
    Find(handle, module.deinit, "f0r_deinit");
    Find(handle, module.get_plugin_info, "f0r_get_plugin_info");
    Find(handle, module.get_param_info, "f0r_get_param_info");
    Find(handle, module.construct, "f0r_construct");
    Find(handle, module.destruct, "f0r_destruct");
    Find(handle, module.set_param_value, "f0r_set_param_value");
    Find(handle, module.get_param_value, "f0r_get_param_value");
    Find(handle, module.update, "f0r_update");
    module.init();
    f0r_plugin_info_t info{};
    module.get_plugin_info(&info);
    parameterCount = info.num_params;
    module.deinit();
    if (parameterCount <= 0)
        Fail("the module shows no parameters: is the plugin beside it?");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    Reader reader(data, size);
    std::vector<Live> live;
    int inits = 0;
    for (std::size_t call = 0; call < maxCalls && !reader.Empty(); ++call) {
        const uint8_t operation = reader.Byte() % 9;
        Live* chosen = live.empty() ? nullptr : &live[reader.Byte() % live.size()];
        switch (operation) {
        case 0:
            module.init();
            ++inits;
            break;
        case 1:
            // Unmatched deinits too: the module must shrug them off.
            module.deinit();
            inits = inits > 0 ? inits - 1 : 0;
            break;
        case 2: {
            if (live.size() >= maxLive)
                break;
            const unsigned width = reader.Byte() % 24, height = reader.Byte() % 24;
            f0r_instance_t instance = module.construct(width, height);
            if (width == 0 || height == 0) {
                if (instance)
                    Fail("an empty size gave an instance");
                break;
            }
            // The plugin is held by an init or a live instance: an instance
            // must be made.
            if (!instance && (inits > 0 || !live.empty()))
                Fail("construct failed while the plugin was held");
            if (instance)
                live.push_back({instance, width, height});
            break;
        }
        case 3:
            if (chosen) {
                module.destruct(chosen->instance);
                live.erase(live.begin() + (chosen - live.data()));
            }
            break;
        case 4: {
            const int index = int(reader.Byte()) - 4;
            double value = reader.Value();
            if (chosen)
                module.set_param_value(chosen->instance, &value, index % (parameterCount + 3));
            break;
        }
        case 5: {
            const int index = (int(reader.Byte()) - 4) % (parameterCount + 3);
            if (!chosen)
                break;
            double value = 12345.0;
            module.get_param_value(chosen->instance, &value, index);
            const bool inTable = index >= 0 && index < parameterCount;
            if (!inTable && value != 12345.0)
                Fail("a value was written for an index outside the table");
            if (inTable && !(std::isfinite(value) && std::fabs(value) <= FLT_MAX))
                Fail("a parameter reads back as no float");
            break;
        }
        case 6: {
            const double time = reader.Time();
            const bool inPlace = reader.Byte() & 1;
            if (chosen)
                Update(*chosen, time, inPlace);
            break;
        }
        case 7: {
            // One instance from two threads at once.
            const double first = reader.Time(), second = reader.Time();
            if (!chosen)
                break;
            std::thread other([&] { Update(*chosen, first, false); });
            Update(*chosen, second, false);
            other.join();
            break;
        }
        case 8: {
            f0r_plugin_info_t info{};
            module.get_plugin_info(&info);
            f0r_param_info_t param{"untouched", 0, "untouched"};
            const int index = int(reader.Byte()) - 4;
            module.get_param_info(&param, index);
            if ((index < 0 || index >= info.num_params) && std::strcmp(param.name, "untouched"))
                Fail("parameter information given for an index outside the table");
            break;
        }
        }
    }
    for (const Live& each : live)
        module.destruct(each.instance);
    for (; inits > 0; --inits)
        module.deinit();
    return 0;
}
