// frayline_frei0r_reference: the plugin driven through host/ directly, as
// the frei0r module should drive it, for the client tests to compare with.
//
//   frayline_frei0r_reference PLUGIN WIDTH HEIGHT FPS [INDEX=VALUE...] <in.rgba >out.rgba
//
// Frame k of the raw RGBA stream (top row first) is drawn at k / FPS.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "HostReference.h"

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s PLUGIN WIDTH HEIGHT FPS [INDEX=VALUE...]\n", argv[0]);
        return 2;
    }
    try {
        const uint32_t width = uint32_t(std::stoul(argv[2]));
        const uint32_t height = uint32_t(std::stoul(argv[3]));
        const double fps = std::stod(argv[4]);
        std::vector<std::pair<uint32_t, float>> settings;
        for (int i = 5; i < argc; ++i) {
            const std::string setting = argv[i];
            const std::size_t equals = setting.find('=');
            settings.emplace_back(uint32_t(std::stoul(setting.substr(0, equals))),
                                  float(std::stod(setting.substr(equals + 1))));
        }
        frayline::HostReference reference(argv[1], width, height, settings);
        std::vector<uint8_t> frame(std::size_t(width) * height * 4);
        for (uint64_t k = 0; std::fread(frame.data(), 1, frame.size(), stdin) == frame.size();
             ++k) {
            const std::vector<uint8_t> out = reference.Draw(double(k) / fps, frame);
            std::fwrite(out.data(), 1, out.size(), stdout);
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frayline_frei0r_reference: %s\n", error.what());
        return 1;
    }
}
