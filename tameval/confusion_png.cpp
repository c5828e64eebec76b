#include "tameval/confusion_png.h"

namespace tameval {

bool save_confusion_png(const CONFUSION_PICTURE&, const std::string&, std::string& error) {
    error = "not written yet";
    return false;
}

}  // namespace tameval
