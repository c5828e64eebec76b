// The takes to score and their labels: a folder of labelled recordings, DIR/LABEL/NAME (any
// sound file), or a list of "PATH<TAB>LABEL" lines. At most ten labels; they become the slots
// 0 to 9 in sorted order, or, when every label is a digit, each its own digit's slot.
#pragma once

#include <string>
#include <vector>

#include "voicelib/features.h"

namespace tameval {

inline constexpr int most_labels = template_slots;  // a label for each template

struct TAKE {
    std::string path;
    int label = 0;  // index into TAKES::labels
};

struct TAKES {
    std::vector<std::string> labels;  // sorted
    std::vector<int> slot;            // slot[label]: the template slot of each label
    std::vector<TAKE> takes;          // by label, then by name
    std::vector<std::string> notes;   // what was passed over, one line each ("... ignored")

    // The name shown for a slot: its label's, or "slot N" for a slot no label has.
    std::string slot_name(int s) const;
    // The label of a slot, or -1.
    int label_of_slot(int s) const;
};

// Reads the takes of source, a folder or a list file. false, with one line in error, when
// there is nothing to score: no takes, more than ten labels, a source that cannot be read.
bool find_takes(const std::string& source, TAKES& found, std::string& error);

}  // namespace tameval
