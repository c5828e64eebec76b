// tamrin --explain: the picture and the trace of each recognition, as tamview draws and writes
// them for the same sound.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/audio/audio.h"
#include "platform/files/numbered_files.h"
#include "platform/report.h"
#include "programs/explain.h"
#include "tamrin/tamrin.h"
#include "voicelib/features.h"
#include "voicelib/templates_file.h"

// Draws on what the recognition test has just left in the state, so it must run before the next
// recording clears the heard bytes. A failed save is reported; the summary goes to standard error
// only when that is a terminal.
void explain_recognition(Tamrin& t) {
    if (t.explain_dir.empty()) return;
    // With 7 as the highest number found, this run starts at explain-0008. The counter is then
    // above zero, so the directory is not scanned again.
    if (t.explained == 0)
        t.explained = platform::highest_numbered(t.explain_dir, "explain-", ".png");
    const bool ended_by_rule = !audio::keys_pass();
    explain::TRACE trace =
        explain::trace_of("recording", false, t.heard, t.micbuffer, t.length, ended_by_rule);
    explain::decide(trace, templates_in_use());
    char name[32];
    std::snprintf(name, sizeof name, "explain-%04u", ++t.explained);
    std::string error;
    if (!explain::save_explanation(t.explain_dir, name, trace, error))
        platform::report("%s", error.c_str());
    else if (::isatty(STDERR_FILENO) == 1)
        std::fprintf(stderr, "%s\r\n", explain::summary(trace).c_str());
}
