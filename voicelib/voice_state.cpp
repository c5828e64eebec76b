/*
 * Sets up a run's display fields first, then the sample buffer, the one step whose failure is
 * reported.
 */
#include "voicelib/voice_state.h"

#include "platform/bgi/graphics.h"
#include "platform/conio/conio.h"
#include "platform/pc/memory.h"

bool start_voice_state(VOICE_STATE& state) {
    state.display.drive = 0;
    state.display.crtmode = getgraphmode();
    state.buffer = static_cast<std::int8_t*>(farmalloc(sample_buffer_bytes));
    if (state.buffer == nullptr) {
        con_printf("Memory error.\n");
        // The buffer is null here, so the caller must not go on to use samples.
        return false;
    }
    return true;
}
