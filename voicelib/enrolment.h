// What the takes of an enrolment say of themselves, each take scored leave-one-out against the
// others: whether its own word is still the nearest, which words come near each other, and the
// rejection threshold they suggest.
//
// For take t of word w (a slot with takes):
//   own(t)    the distance to the nearest other take of w (infinity when w has no other take);
//   other(t)  the distance to the nearest take of any other word: what t would be decided at if
//             w were not in the vocabulary, as an unknown word is.
// A take is right when own(t) < other(t) (its word would still be chosen; a tie goes to the
// lower slot, as decide does). The margin of two words a and b is the least, over the takes of
// either, of the distance to the other word's nearest take less own(t): below 0, a take of one
// is nearer to the other; small, they are easily confused.
//
// The threshold: voicelib::calibrate's equal error point (voicelib/calibration.h), as tameval
// calibrate finds it, over the known trials own(t) (infinity for a take that is not right: no
// threshold accepts it as its word) and the unknown trials other(t), placed halfway from that
// point to the next distance of the curve (the rates over the trials are the same up to it).
//
// Everything here is a pure function of the vocabulary.
#pragma once

#include <vector>

#include "voicelib/methods.h"

namespace voicelib {

struct TAKE_SCORE {
    int slot = 0, take = 0;
    float own = no_rejection;    // own(t)
    float other = no_rejection;  // other(t)
    int other_slot = -1;         // the word of other(t) (-1: no other word)
    bool right() const { return own < other || (own == other && slot < other_slot); }
};

struct WORD_PAIR {
    int a = 0, b = 0;  // slots, a < b
    double margin = 0;
};

struct ENROLMENT_SCORES {
    std::vector<TAKE_SCORE> takes;  // by slot, then take
    int scored = 0, right = 0;      // takes with another take of their word; of them, right
    std::vector<WORD_PAIR> pairs;   // every two words that both have takes, least margin first
    // The threshold and its rates in percent (no_rejection and 0 when there is nothing to set it
    // from: no word with two takes, or fewer than two words).
    float threshold = no_rejection;
    double false_accept_percent = 0, false_reject_percent = 0;
};

ENROLMENT_SCORES leave_one_out(const VOCABULARY& vocabulary);

}  // namespace voicelib
