// The confusion matrix as a picture: a shaded grid, one row for each spoken label and one
// column for each decision, each cell shaded by its share of its row and holding its count,
// the label names along both edges and the title above.
#pragma once

#include <string>
#include <vector>

namespace tameval {

struct CONFUSION_PICTURE {
    std::string title;                      // "tameval: 26 of 30 correct (86.7%)"
    std::vector<std::string> rows;          // the spoken labels, top to bottom
    std::vector<std::string> columns;       // the decisions, left to right (the last may be "none")
    std::vector<std::vector<long>> counts;  // counts[row][column]
};

// Writes the picture as an RGB PNG at path, through a temporary file and a rename; false, with
// the reason in error, when it cannot be written.
bool save_confusion_png(const CONFUSION_PICTURE& picture, const std::string& path,
                        std::string& error);

}  // namespace tameval
