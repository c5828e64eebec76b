// The commands of tamrin's menu.

#include "tamrin/tamrin.h"

namespace {

void quit(Tamrin& t) { t.over = 1; }

void not_yet(Tamrin&) {}

}  // namespace

const MenuEntry tamrin_menu[20] = {
    {'0', "0. Quit.\n", quit},
    {'1', "1. Train a template.\n", not_yet},
    {'2', "2. Recognition test.\n", not_yet},
    {'3', "3. Plot voice wavefronts.\n", not_yet},
    {'4', "4. Play voice.\n", not_yet},
    {'5', "5. Load VOC file.\n", not_yet},
    {'6', "6. Save VOC file.\n", not_yet},
    {'7', "7. Output text data ( matlab format )\n", not_yet},
    {'8', "8. Calculate cepstrum.\n", not_yet},
    {'9', "9. Calculate ZCR no.\n", not_yet},
    {'a', "a. High pass filter.\n", not_yet},
    {'b', "b. Volume extension.\n", not_yet},
    {'c', "c. Binary operation.\n", not_yet},
    {'d', "d. Contrast enhancement.\n", not_yet},
    {'e', "e. Delete small energy.\n", not_yet},
    {'f', "f. Reverse.\n", not_yet},
    {'g', "g. Echo.\n", not_yet},
    {'h', "h. Fade.\n", not_yet},
    {'i', "i. Change speed.\n", not_yet},
    {'j', "j. Cut.\n", not_yet},
};
