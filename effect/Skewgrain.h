#pragma once

#include <cstdint>

#include "plugin/CFreeFrameGLPlugin.h"
#include "shader/FFGLShader.h"

// The distortion effect: eleven parameters, a clock of its own with two
// drift phases, and one program that displaces every pixel's lookup.
class Skewgrain : public CFreeFrameGLPlugin {
public:
    Skewgrain();
    ~Skewgrain() override;

    uint32_t SetUpGL(const FFGLViewportStruct* viewport) override;
    uint32_t TearDownGL() override;
    uint32_t SetFloatValue(uint32_t index, float value) override;
    float GetFloatValue(uint32_t index) override;
    uint32_t RenderFrame(const ProcessOpenGLStruct* record) override;

    // Reads the counter's frequency and its start value; the first step of
    // SetUpGL, and the zero of every later frame's time.
    void StartClock();

    // Parameter values, indices 0 to 10; stored as the host sends them.
    float xDistortion;
    float yDistortion;
    float strengthX;
    float strengthY;
    float frequence;
    float randomStrength;
    float xSpeed;
    float ySpeed;
    float randomMode;
    float swapXAndY;
    float colorInfluence;

    // The clock: seconds since set-up, and the drift phases it advances.
    double currentTime;
    double previousTime;
    double ticksPerMillisecond;
    int64_t startCounter;
    float timeX;
    float timeY;

    FFGLShader shader;

    // Uniform locations in the order of the uniform table; -1 until found.
    enum { UniformCount = 9 };
    int32_t uniformLocations[UniformCount];

    // The drift phases enter the shader only as sin(... + t * PI + ...) with
    // the shader's float PI (3.1415f), so the noise repeats every
    // 2 pi / PI in t, about 2.0000590.
    static constexpr double noisePeriod = 2.0 * 3.14159265358979323846 / double(3.1415f);

    // Up to this magnitude a phase is kept exactly as the documented
    // arithmetic gives it. A phase that grows past it has whole noise
    // periods taken out (it comes back within half a period of 0), so a
    // float keeps resolving the per-frame steps: up to 256 its spacing is at
    // most 2^-16, under 0.05% of a 60 fps step at speed 1.0, where a phase
    // never wrapped would lose 6% after 9 hours and stop after 6 days. The
    // drift-bits table stays below it (its largest phase is 223.2).
    static constexpr double phaseBound = 256.0;

    // The stored phase for a newly summed one: unchanged up to phaseBound (and
    // when not finite), else the same point of the noise near 0.
    static double WrapPhase(double phase);

private:
    void AdvanceClock();
    void UploadUniforms();
};

// The factory the plugin descriptor holds: one new Skewgrain in *out, or
// null and FF_FAIL when none can be made.
uint32_t MakeInstance(CFreeFrameGLPlugin** out);
