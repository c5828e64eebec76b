/*
 * Turns the method options into the state that recording and matching work from. use_endpoint
 * writes the chosen mark into the global sbaudio::endpoint_mark, while apply_options merges the
 * options with a vocabulary's own settings. There the checks come before the first write, so a
 * refusal leaves the vocabulary as it was.
 */
#include "takes/recognition_options.h"

#include <cstdio>

#include "voicelib/sbaudio.h"

namespace programs {
namespace {

// Whether a method's prints are the 15 frames spread over the word (seed, dtw) or every frame.
bool every_frame(voicelib::Method method) {
    return method == voicelib::Method::dtw_frames;
}

// A set without takes has no prints to disagree with, so apply_options lets it change between the
// two kinds of print.
bool any_takes(const voicelib::VOCABULARY& vocabulary) {
    for (const auto& slot : vocabulary.slot)
        if (!slot.takes.empty()) return true;
    return false;
}

}  // namespace

platform::OPTION endpoint_row(voicelib::METHOD_CHOICE& choice) {
    for (platform::OPTION& row : voicelib::method_rows(choice)) {
        if (row.name == "--endpoint") {
            // Any heading on the row is dropped, because the rows it stood among do not come with
            // it.
            row.heading.clear();
            return row;
        }
    }
    return {};
}

void use_endpoint(const voicelib::METHOD_CHOICE& choice) {
    sbaudio::endpoint_mark = choice.mark();
}

bool apply_options(const voicelib::METHOD_CHOICE& choice, voicelib::VOCABULARY& vocabulary,
                   std::string& error) {
    const voicelib::MethodSettings own = vocabulary.settings;
    const voicelib::MethodSettings wanted = choice.settings_over(own);
    // With takes present, dtw_frames to dtw compares true with false and is refused; seed to dtw
    // compares false with false and passes.
    if (any_takes(vocabulary) && every_frame(wanted.method) != every_frame(own.method)) {
        error = std::string("its templates were made for ") + voicelib::method_name(own.method) +
                ", which " + voicelib::method_name(wanted.method) + " cannot match";
        return false;
    }
    // A version 2 file may hold takes of any length; the seed compares 15 frames with 15.
    if (wanted.method == voicelib::Method::seed)
        for (const auto& slot : vocabulary.slot)
            for (const auto& take : slot.takes)
                if (take.frames() != frame_count) {
                    error = "a take of " + std::to_string(take.frames()) +
                            " frames, which seed cannot match (it compares 15 with 15)";
                    return false;
                }
    // Takes kept with cmn on are left alone here; the means are taken out just when the setting
    // goes from off to on.
    if (wanted.cmn && !own.cmn)
        for (auto& slot : vocabulary.slot)
            for (auto& take : slot.takes) voicelib::normalise_means(take);
    vocabulary.settings = wanted;
    vocabulary.reject = choice.reject_over(vocabulary.reject);
    return true;
}

// snprintf stops at 63 characters, so an enormous distance is cut short and cannot overrun text.
std::string distance_text(double distance) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f", distance);
    return text;
}

}  // namespace programs
