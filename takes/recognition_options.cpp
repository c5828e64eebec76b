#include "takes/recognition_options.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "voicelib/sbaudio.h"

namespace programs {
namespace {

// Whether a method's prints are the 15 frames spread over the word (seed, dtw) or every frame.
bool every_frame(voicelib::Method method) {
    return method == voicelib::Method::dtw_frames;
}

bool any_takes(const voicelib::VOCABULARY& vocabulary) {
    for (const auto& slot : vocabulary.slot)
        if (!slot.takes.empty()) return true;
    return false;
}

}  // namespace

platform::OPTION endpoint_option() {
    return {.name = "--endpoint",
            .value_name = "MARK",
            .help =
                "the mark the end of a recording is judged by: seed (energy above 200)\n"
                "or floor (max(100, twice the noise floor))",
            .set =
                [](const std::string& name) {
                    if (!endpoint::parse_mark(name, sbaudio::endpoint_mark))
                        return "--endpoint takes seed or floor, not '" + name + "'";
                    return std::string();
                },
            .needs = "seed or floor"};
}

std::vector<platform::OPTION> method_options(RECOGNITION_OPTIONS& o) {
    return {
        {.name = "--method",
         .value_name = "NAME",
         .help = "match words by seed (15 frames in order), dtw (the 15 frames\n"
                 "aligned by dynamic time warping) or dtw-frames (every frame, warped)",
         .set =
             [&o](const std::string& name) {
                 if (!voicelib::parse_method(name, o.method))
                     return "--method takes seed, dtw or dtw-frames, not '" + name + "'";
                 o.method_given = true;
                 return std::string();
             },
         .needs = "seed, dtw or dtw-frames"},
        {.name = "--cmn",
         .help = "subtract from each cepstral coefficient its mean over the word",
         .set = platform::set_true(o.cmn)},
        {.name = "--reject",
         .value_name = "DIST",
         .help = "a word whose nearest template is farther than DIST is not recognised",
         .set =
             [&o](const std::string& text) {
                 char* end = nullptr;
                 const double value = std::strtod(text.c_str(), &end);
                 if (end == text.c_str() || *end != '\0' || !std::isfinite(value) || value < 0 ||
                     !std::isfinite(static_cast<float>(value)))
                     return "--reject takes a distance of 0 or more, not '" + text + "'";
                 o.reject = static_cast<float>(value);
                 o.reject_given = true;
                 return std::string();
             },
         .needs = "a distance"},
    };
}

bool beyond_seed(const RECOGNITION_OPTIONS& o) {
    return (o.method_given && o.method != voicelib::Method::seed) || o.cmn || o.reject_given;
}

bool apply_options(const RECOGNITION_OPTIONS& o, voicelib::VOCABULARY& vocabulary,
                   std::string& error) {
    voicelib::MethodSettings& settings = vocabulary.settings;
    if (o.method_given && o.method != settings.method) {
        if (any_takes(vocabulary) && every_frame(o.method) != every_frame(settings.method)) {
            error = std::string("its templates were made for ") +
                    voicelib::method_name(settings.method) + ", which " +
                    voicelib::method_name(o.method) + " cannot match";
            return false;
        }
        settings.method = o.method;
    }
    // A version 2 file may hold takes of any length; the seed compares 15 frames with 15.
    if (settings.method == voicelib::Method::seed)
        for (const auto& slot : vocabulary.slot)
            for (const auto& take : slot.takes)
                if (take.frames() != frame_count) {
                    error = "a take of " + std::to_string(take.frames()) +
                            " frames, which seed cannot match (it compares 15 with 15)";
                    return false;
                }
    if (o.cmn && !settings.cmn) {
        for (auto& slot : vocabulary.slot)
            for (auto& take : slot.takes) voicelib::normalise_means(take);
        settings.cmn = true;
    }
    if (o.reject_given) vocabulary.reject = o.reject;
    return true;
}

std::string distance_text(double distance) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", distance);
    return text;
}

}  // namespace programs
