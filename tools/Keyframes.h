#pragma once

#include <string>
#include <vector>

namespace frayline {

// A parameter's value over time, as --set "NAME=0.2@0,0.8@4" gives it:
// value@seconds pairs, linear between them, held before the first and after
// the last.
struct Keyframe {
    double seconds;
    float value;
};

// "VALUE@SECONDS,VALUE@SECONDS,...": each value a number a 32-bit float
// holds, each time a finite number of seconds after set-up, the times
// strictly increasing. Throws UsageError with one line naming `what` and
// the pair at fault.
std::vector<Keyframe> ParseKeyframes(const std::string& text, const std::string& what);

// Whether a --set value is meant as keyframes (it holds an '@').
bool IsKeyframes(const std::string& text);

// The value at `seconds`: linear between the two keyframes around it,
// computed in double precision and rounded once to a float, so a time that
// falls on a keyframe gives exactly its value. `keyframes` is not empty.
float ValueAt(const std::vector<Keyframe>& keyframes, double seconds);

}  // namespace frayline
