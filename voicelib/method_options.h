// The options every program takes for the way a take is recognised: the method, cepstral mean
// normalisation, the rejection threshold and the end point. One set of rows, so tamrin, tamview,
// brisel and tameval read them alike and a new method is at once in every program.
//
// Each is unset until given: a program then takes what its templates file holds (a version 2
// file names its method, cmn and threshold), and the defaults (seed, off, none, seed) otherwise.
#pragma once

#include <optional>
#include <vector>

#include "platform/arguments.h"
#include "voicelib/endpoint.h"
#include "voicelib/methods.h"

namespace voicelib {

struct METHOD_CHOICE {
    std::vector<Method> methods;  // --method, in the order given (more than one: tameval only)
    std::optional<bool> cmn;      // --cmn
    std::optional<float> reject;  // --reject DIST
    std::optional<endpoint::Mark> endpoint;  // --endpoint

    // The method to use with a vocabulary's own: the first given, or the vocabulary's.
    MethodSettings settings_over(const MethodSettings& own) const;
    // The threshold to use over a vocabulary's own.
    float reject_over(float own) const;
    // The end point: the one given, or seed.
    endpoint::Mark mark() const { return endpoint.value_or(endpoint::Mark::seed); }
    // Whether any of them was given.
    bool any() const { return !methods.empty() || cmn || reject || endpoint; }
};

// The rows: --method NAME, --cmn, --reject DIST, --endpoint NAME, under the heading "Method:".
// several: --method may be given more than once (each another method to compare); otherwise a
// second one is refused.
std::vector<platform::OPTION> method_rows(METHOD_CHOICE& choice, bool several = false);

// "seed, dtw, dtw-frames": the methods' names, for help and refusals.
std::string method_names();

}  // namespace voicelib
