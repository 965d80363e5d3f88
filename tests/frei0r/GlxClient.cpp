// A client of the frei0r module that draws with GLX on its own thread, as
// Pure Data's Gem does: its own context current on an X window while it
// calls the module. After construct, every update and destruct, its
// context, drawable and GL state must be exactly as it left them, and no
// EGL context current on its thread.
//
//   frayline_frei0r_glx_client MODULE WIDTH HEIGHT FRAMES IN.rgba OUT.rgba
//
// Writes FRAMES copies of a picture to IN.rgba and the module's frames of
// them, frame k at k / 25 s with the drift on, to OUT.rgba, for comparing
// with frayline-render --raw. Exits 77 without an X display.

#include <EGL/egl.h>
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <frei0r.h>
}

namespace {

// The same settings the module's other frame tests use (index, value).
const std::pair<int, double> settings[] = {{0, 0.4},  {1, 0.2},  {2, 0.3}, {3, 0.6},
                                           {4, 0.35}, {5, 0.45}, {6, 0.8}, {7, 0.3}};

int failures = 0;

void Check(bool holds, const std::string& what)
{
    if (!holds) {
        std::fprintf(stderr, "FAIL: %s\n", what.c_str());
        ++failures;
    }
}

template <typename Function> Function Find(void* handle, const char* name)
{
    auto function = reinterpret_cast<Function>(dlsym(handle, name));
    if (!function) {
        std::fprintf(stderr, "the module lacks %s\n", name);
        std::exit(1);
    }
    return function;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s MODULE WIDTH HEIGHT FRAMES IN.rgba OUT.rgba\n", argv[0]);
        return 2;
    }
    const unsigned width = unsigned(std::atoi(argv[2])), height = unsigned(std::atoi(argv[3]));
    const int frames = std::atoi(argv[4]);

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "no X display\n");
        return 77;
    }
    int attributes[] = {
        GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, None};
    XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), attributes);
    if (!visual) {
        std::fprintf(stderr, "no GLX visual\n");
        return 1;
    }
    const Window root = RootWindow(display, visual->screen);
    XSetWindowAttributes windowAttributes{};
    windowAttributes.colormap = XCreateColormap(display, root, visual->visual, AllocNone);
    const Window window = XCreateWindow(display, root, 0, 0, 64, 64, 0, visual->depth, InputOutput,
                                        visual->visual, CWColormap, &windowAttributes);
    GLXContext mine = glXCreateContext(display, visual, nullptr, True);
    if (!mine || !glXMakeCurrent(display, window, mine)) {
        std::fprintf(stderr, "no GLX context\n");
        return 1;
    }
    // Some state of the client's own, which must survive the module.
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glViewport(3, 5, 17, 19);
    const EGLenum boundApi = eglQueryAPI();
    auto expectMine = [&](const std::string& after) {
        Check(glXGetCurrentContext() == mine, "the GLX context after " + after);
        Check(glXGetCurrentDrawable() == window, "the GLX drawable after " + after);
        Check(eglGetCurrentContext() == EGL_NO_CONTEXT, "no EGL context after " + after);
        Check(eglQueryAPI() == boundApi, "the bound EGL API after " + after);
        GLfloat clear[4] = {};
        GLint viewport[4] = {};
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
        glGetIntegerv(GL_VIEWPORT, viewport);
        Check(clear[0] == 0.25f && clear[1] == 0.5f && clear[2] == 0.75f,
              "the clear colour after " + after);
        Check(viewport[0] == 3 && viewport[1] == 5 && viewport[2] == 17 && viewport[3] == 19,
              "the viewport after " + after);
        Check(glGetError() == GL_NO_ERROR, "no GL error after " + after);
    };

    void* handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    const auto init = Find<int (*)()>(handle, "f0r_init");
    const auto deinit = Find<void (*)()>(handle, "f0r_deinit");
    const auto construct = Find<f0r_instance_t (*)(unsigned, unsigned)>(handle, "f0r_construct");
    const auto destruct = Find<void (*)(f0r_instance_t)>(handle, "f0r_destruct");
    const auto set =
        Find<void (*)(f0r_instance_t, f0r_param_t, int)>(handle, "f0r_set_param_value");
    const auto update =
        Find<void (*)(f0r_instance_t, double, const uint32_t*, uint32_t*)>(handle, "f0r_update");

    init();
    f0r_instance_t instance = construct(width, height);
    Check(instance != nullptr, "an instance");
    expectMine("construct");
    for (const auto& [index, value] : settings) {
        double sent = value;
        set(instance, &sent, index);
    }
    std::vector<uint32_t> picture(std::size_t(width) * height), out(picture.size());
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            picture[std::size_t(y) * width + x] =
                0xFF000000u | ((x ^ y) * 3 & 0xFF) << 16 | (y * 5 & 0xFF) << 8 | (x * 7 & 0xFF);
    std::ofstream in(argv[5], std::ios::binary), drawn(argv[6], std::ios::binary);
    const auto bytes = std::streamsize(picture.size() * 4);
    for (int k = 0; instance && k < frames; ++k) {
        update(instance, k / 25.0, picture.data(), out.data());
        expectMine("update " + std::to_string(k));
        in.write(reinterpret_cast<const char*>(picture.data()), bytes);
        drawn.write(reinterpret_cast<const char*>(out.data()), bytes);
    }
    destruct(instance);
    expectMine("destruct");
    deinit();

    glXMakeCurrent(display, None, nullptr);
    glXDestroyContext(display, mine);
    XDestroyWindow(display, window);
    XFree(visual);
    XCloseDisplay(display);
    return failures ? 1 : 0;
}
