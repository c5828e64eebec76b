// The recogniser's state for one run, owned by main, and its menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "takes/recognition_options.h"
#include "voicelib/menu.h"
#include "voicelib/methods.h"
#include "voicelib/templates_file.h"
#include "voicelib/voice_state.h"

struct Tamrin : VOICE_STATE {
    std::int8_t*& micbuffer = buffer;  // the recogniser's names of the sample buffer
    std::uint16_t& length = count;     // and of the samples in the current sound
    std::string templates_file;        // --templates FILE; empty keeps the templates in memory only
    // The templates, each slot's takes under the method of --method and --cmn (the file's when
    // none is given). While they are what the store of recognizer.h can hold (one take a slot,
    // the seed's method, no threshold) the store holds them too and decides as it always has;
    // otherwise voicelib::decide decides over them.
    voicelib::VOCABULARY vocabulary;
    voicelib::VOCABULARY kept;        // the templates as this run last read or wrote that file
    voicelib::METHOD_CHOICE choice;   // --method, --cmn, --reject, --endpoint
    bool keep_takes = false;          // --keep-takes: training a slot again adds a take to it
    std::string explain_dir;          // --explain DIR; empty explains nothing
    std::vector<std::uint8_t> heard;  // with --explain: what the card heard while recording
    unsigned explained = 0;           // the number of the last explain-NNNN files
};

// The recogniser's ten keys 0 to 9, then the edit commands.
extern const MENU<Tamrin> tamrin_menu;

inline constexpr unsigned template_store_bytes = 6000;

// The templates file (--templates): at start-up the trained slots in it become the templates,
// after each training all of them are written back. What they did is said in one line on
// standard error; neither prints on standard output.
//
// Loads t.templates_file into t.vocabulary (the options applied over the file's own settings),
// and into reference and in_use while they can hold it (and t.kept). A missing file is no fault
// (it is written at the first training); false when the file cannot be read, is not a templates
// file, or holds templates the method given cannot match.
bool load_kept_templates(Tamrin& t);
// The store of recognizer.h made to hold t.vocabulary, when it can.
void store_vocabulary(const Tamrin& t);
// Whether the decisions go through t.vocabulary rather than the store.
bool deciding_over_vocabulary(const Tamrin& t);

// Writes the trained templates to t.templates_file, which other runs may share: with the file
// locked, it is read again, and the slots another run saved there since are kept (and become
// this run's templates, said in one line), but for those this run has trained since. A slot
// whose features are not finite is not written (said in one line); it stays for this run. A
// failure keeps the old file and is said in one line. The lines are returned (none after a good
// save that had nothing to say), for the caller to report once the picture is down.
std::vector<std::string> save_kept_templates(Tamrin& t);
// With --explain: DIR/explain-NNNN.png and .json of the recognition just made (numbered after
// the highest already there). Returns the line to say on standard error once the picture is
// down: why the files could not be written, or on a terminal the nearest template, its
// distance, the runner-up and the margin (empty: nothing to say). Nothing on standard output.
std::string explain_recognition(Tamrin& t);
