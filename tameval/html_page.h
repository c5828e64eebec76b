// tameval --html OUT: the report as a page to open in a browser. OUT becomes a folder of
// index.html, page.css and page.js, and for each take that needs a look (wrong, not ended by the
// rule, too short) takes/N.wav, what the card heard (unsigned 8-bit at the card's rate), and
// takes/N.png, tamview's picture of it. N numbers those takes from 1: no name from outside is
// ever part of a path. Nothing comes from elsewhere, so the page reads from file:// as it is.
//
// The folder is made whole beside OUT, under a hidden name, and renamed into place: a reader
// finds the old page or the new one, never half of either, and a failure leaves the old one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tameval/report.h"
#include "tameval/takes.h"
#include "voicelib/features.h"

namespace tameval {

// One method's results over the takes. A run scores with one; with several the page shows, side
// by side, where they differ.
struct METHOD_RESULTS {
    std::string name;                              // "seed"
    const std::vector<RESULT>* results = nullptr;  // one for each take
};

struct PAGE_RUN {
    std::string source;  // the folder or list as given
    const TAKES* takes = nullptr;
    TEMPLATE_INFO info;
    bool whole = false;
    std::vector<METHOD_RESULTS> methods;  // at least one
};

// A take the page shows with its sound and its picture, in the order of the page.
struct SHOWN_TAKE {
    std::size_t index = 0;  // into the takes
    int number = 0;         // its files' number, from 1
    enum SECTION { wrong, not_ended, too_short } section = wrong;
};
std::vector<SHOWN_TAKE> takes_to_show(const PAGE_RUN& run);

// What was made of a shown take when it was heard again.
struct TAKE_MEDIA {
    bool files = false;       // its sound and picture were written
    std::string description;  // what the picture shows, or why it could not be made
    std::string heard;        // how long the sound is ("0.77 s")
};

// The page itself, the style sheet and the script.
std::string page_html(const PAGE_RUN& run, const std::vector<SHOWN_TAKE>& shown,
                      const std::vector<TAKE_MEDIA>& media);
const std::string& page_css();
const std::string& page_js();

// Text from outside as the page shows it: control characters escaped as messages escape them,
// then '&', '<', '>', '"' and '\'' as entities.
std::string html_text(const std::string& text);

// Why out cannot become the page's folder now (its folder missing or not to be written, a file
// or a folder of something else of that name), or an empty string. An earlier page of tameval's,
// or an empty folder, is replaced.
std::string check_page_target(const std::string& out);

// Ends the program at once, with the line writing it would give and status 1, when out is given
// (not empty) and check_page_target refuses it: a run checks its page before any take is heard.
void check_page(const std::string& out);

// Hears each shown take again (its picture decided against set; nullptr: no templates) and
// writes the folder. false, with the reason in error, when it could not be written; then nothing
// of it is left.
bool write_page(const std::string& out, const PAGE_RUN& run, const TEMPLATE_SET* set,
                std::string& error);

// write_page, then one line on standard error: where the page is ("tameval: the page is at
// file:///..."), or why it could not be written (false then).
bool show_page(const std::string& out, const PAGE_RUN& run, const TEMPLATE_SET* set);

// The file:// address of out's index.html.
std::string page_address(const std::string& out);

}  // namespace tameval
