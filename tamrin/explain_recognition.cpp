// tamrin --explain: the picture and the trace of each recognition, as tamview draws and writes
// them for the same sound.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "explain/explain.h"
#include "platform/files/numbered_files.h"
#include "tamrin/tamrin.h"
#include "voicelib/features.h"
#include "voicelib/recognizer.h"
#include "voicelib/sbaudio.h"
#include "voicelib/templates_file.h"

std::string explain_recognition(Tamrin& t) {
    if (t.explain_dir.empty()) return {};
    if (t.explained == 0)
        t.explained = platform::highest_numbered(t.explain_dir, "explain-", ".png");
    // What stopped the recording, as the recording loop itself saw it: a live microphone always
    // lets the keys pass, so whether they pass says nothing of it.
    const bool ended_by_rule = sbaudio::last_stop == endpoint::Stop::rule;
    explain::TRACE trace = explain::trace_of("recording", false, t.heard, t.micbuffer, t.length,
                                             ended_by_rule, sbaudio::endpoint_mark);
    if (deciding_over_vocabulary(t))
        explain::decide(trace, t.vocabulary);
    else
        explain::decide(trace, templates_in_use());
    char name[32];
    std::snprintf(name, sizeof name, "explain-%04u", ++t.explained);
    std::string error;
    if (!explain::save_explanation(t.explain_dir, name, trace, error)) return error;
    return ::isatty(STDERR_FILENO) == 1 ? explain::summary(trace) : std::string();
}
