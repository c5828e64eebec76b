/*
 * Turns the results of one or more methods into a web page in a folder of its own, with a style
 * sheet, a script, and the sound and picture of takes worth a look. write_page fills a temporary
 * folder beside the target and moves it into place at the end, so a failure before that leaves an
 * old page as it was. takes_to_show numbers the cards first, and that number names the media
 * files, the card ids and the links to them. The cell ids tie the matrices to their lists of takes
 * and to the script that filters the cards.
 */
#include "tameval/html_page.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "explain/explain.h"
#include "platform/audio/wav_files.h"
#include "platform/files/replace_file.h"
#include "platform/report.h"
#include "takes/hear_take.h"
#include "voicelib/templates_file.h"

namespace tameval {
namespace {

// The mark of a page of ours, in its head: the folder it is in may be replaced by a new page.
constexpr const char* generator_mark = "<meta name=\"generator\" content=\"tameval\">";

// A take that is too short is still a tested one, and column_of puts it under none. The lists of
// the cells, the cards' cell ids and the comparison of the methods all ask this function, so they
// agree on which takes count.
bool tested(const RESULT& r) {
    return r.role == ROLE::test && r.heard.outcome != OUTCOME::skipped;
}

// A tested take's decision as a column of the matrix: its slot, or none when it was too short.
int column_of(const RESULT& r) {
    return r.heard.outcome == OUTCOME::analysed ? r.decision : no_template;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, with
// a point whatever the locale. It serves the data-margin attribute, where the one decimal of fixed
// would lose digits. An error gives an empty text.
std::string number_text(double value) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string();
}

// One decimal for the reader: 12.34 becomes "12.3". NaN stands for a value that does not exist and
// reads "none"; an infinite value is not caught here and prints as "inf".
std::string fixed(double value) {
    if (std::isnan(value)) return "none";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Begins with a space, so that it can be appended straight after an element's name or another
// attribute. The value is escaped here, so callers hand over plain text; text already escaped
// would be escaped twice.
std::string attribute(const std::string& name, const std::string& value) {
    return " " + name + "=\"" + html_text(value) + "\"";
}

// The class of a table's header that holds a name from outside: a long one may break anywhere.
std::string name_class(const std::string& name) {
    // The length is counted in bytes, so a name with accented letters passes the limit of 10
    // sooner.
    return name.size() > 10 ? " class=\"long\"" : "";
}

// Returns plain text that callers must escape. no_template has to be caught first, since it is not
// a slot that slot_name could be asked about here.
std::string column_name(const TAKES& takes, int column) {
    return column == no_template ? "none" : takes.slot_name(column);
}

// The id of a cell of method m's matrix: its row (a label) and its column's place.
std::string cell_id(std::size_t m, std::size_t row, std::size_t column) {
    // Method 0, row 2, place 3 gives "cell-0-2-3". The script knows a panel by the "cell-" at its
    // start, so the two must change together. The last number is a place in the list of columns,
    // not a slot.
    return "cell-" + std::to_string(m) + "-" + std::to_string(row) + "-" + std::to_string(column);
}

// Turns a slot, or no_template, into its place in scores.columns. A column that is not in the list
// gives the size of the list, one past the last place, which equals no cell's place.
std::size_t column_place(const SCORES& scores, int column) {
    return static_cast<std::size_t>(
        std::find(scores.columns.begin(), scores.columns.end(), column) - scores.columns.begin());
}

// A method with its scores, worked out once in page_html and read by every section of the page.
// The method is only pointed to, so the run must outlive it.
struct METHOD_PAGE {
    const METHOD_RESULTS* method;
    SCORES scores;
};

// Returns finished markup with the path already escaped; passing it through html_text again would
// show the markup as text.
std::string take_name(const TAKES& takes, std::size_t i) {
    return "<span class=\"path\">" + html_text(takes.takes[i].path) + "</span>";
}

// Plain text, unlike take_name: the caller escapes it, with html_text or through attribute.
std::string label_of(const TAKES& takes, std::size_t i) {
    return takes.labels[static_cast<std::size_t>(takes.takes[i].label)];
}

// Appends the facts of the run and the accuracy table, then two lists of what could not be scored,
// each left out when it is empty. Both lists are taken from the first method alone, so pages must
// not be empty.
void run_facts(std::string& h, const PAGE_RUN& run, const std::vector<METHOD_PAGE>& pages) {
    const TAKES& takes = *run.takes;
    std::string slots;
    for (int slot = 0; slot < template_slots; ++slot)
        if (run.info.trained[slot]) slots += (slots.empty() ? "" : ", ") + takes.slot_name(slot);
    // The value shown goes in as markup, because some facts carry a span. Names from outside, such
    // as the source or the slots, must therefore be escaped before the call.
    const auto fact = [&](const std::string& key, const std::string& term,
                          const std::string& shown) {
        h += "<dt>" + term + "</dt><dd data-fact=\"" + key + "\">" + shown + "</dd>\n";
    };
    h += "<section id=\"run\" aria-labelledby=\"run-title\">\n"
         "<h2 id=\"run-title\">The run</h2>\n<dl class=\"facts\">\n";
    fact("source", "Takes from", "<span class=\"path\">" + html_text(run.source) + "</span>");
    fact("heard", "Heard",
         run.whole ? "whole, without the end-point rule"
                   : "as tamrin hears them: cut by the end-point rule");
    fact("templates", "Templates",
         run.info.file.empty()
             ? std::string("the first take of each label")
             : "from the file <span class=\"path\">" + html_text(run.info.file) + "</span>");
    fact("slots", "Slots trained", slots.empty() ? "none" : html_text(slots));
    std::string names;
    for (const auto& page : pages)
        names += (names.empty() ? "" : ", ") + html_text(page.method->name);
    fact("methods", pages.size() == 1 ? "Method" : "Methods", names);
    fact("takes", "Takes",
         "<span data-value=\"" + std::to_string(takes.takes.size()) + "\">" +
             std::to_string(takes.takes.size()) + "</span>");
    h += "</dl>\n<div class=\"scroll\"><table class=\"scores\">\n<caption>Accuracy</caption>\n"
         "<thead><tr><th scope=\"col\">method</th><th scope=\"col\">tested</th>"
         "<th scope=\"col\">correct</th><th scope=\"col\">accuracy</th></tr></thead>\n<tbody>\n";
    for (const auto& page : pages) {
        const SCORES& s = page.scores;
        h += "<tr" + attribute("data-method", page.method->name) + "><th scope=\"row\">" +
             html_text(page.method->name) + "</th><td data-tested=\"" + std::to_string(s.tested) +
             "\">" + std::to_string(s.tested) + "</td><td data-correct=\"" +
             std::to_string(s.correct) + "\">" + std::to_string(s.correct) + "</td><td>" +
             percent(s.correct, s.tested) + "</td></tr>\n";
    }
    h += "</tbody></table></div>\n";

    // What could not be scored.
    const std::vector<RESULT>& results = *pages.front().method->results;
    // results[i] belongs to takes.takes[i], which is how a skipped take finds its path. Skipped
    // takes whose role is untestable are left out of this list.
    std::string skipped;
    for (std::size_t i = 0; i < results.size(); ++i)
        if (results[i].heard.outcome == OUTCOME::skipped && results[i].role != ROLE::untestable)
            skipped += "<li data-skipped>" + take_name(takes, i) + ": " +
                       html_text(results[i].reason) + "</li>\n";
    if (!skipped.empty()) h += "<h3>Skipped</h3>\n<ul class=\"plain\">\n" + skipped + "</ul>\n";
    std::string untestable;
    for (std::size_t l = 0; l < takes.labels.size(); ++l) {
        // takes.slot leads from a label's index to its template slot. A label is passed over only
        // when its slot is trained and at least one of its takes was tested; with a template but
        // no tested take it is listed as "only its template".
        const bool trained = run.info.trained[takes.slot[l]];
        if (trained && pages.front().scores.label_tested[l] > 0) continue;
        untestable += "<li>label " + html_text(takes.labels[l]) + ": " +
                      (trained ? "only its template" : "no template") + "</li>\n";
    }
    if (!untestable.empty())
        h += "<h3>Labels not tested</h3>\n<ul class=\"plain\">\n" + untestable + "</ul>\n";
    h += "</section>\n";
}

// Method m's confusion matrix, each count a link to the list of its takes, and each label's
// figures.
void matrix(std::string& h, const PAGE_RUN& run, std::size_t m, const METHOD_PAGE& page,
            bool several, const std::vector<int>& card_of) {
    // Two passes go over the same cells: the table writes the links, then the panels they lead to
    // are written. Both build the id from the same m, l and c and both leave out empty cells, so
    // each link has its panel.
    const TAKES& takes = *run.takes;
    const SCORES& s = page.scores;
    // Names the method in the headings when there are several. It is escaped here and goes into
    // the markup as it is.
    const std::string of = several ? " (" + html_text(page.method->name) + ")" : "";
    const std::string id = "matrix-" + std::to_string(m);
    h += "<section class=\"matrix\"" + attribute("data-method", page.method->name) + " id=\"" + id +
         "\" aria-labelledby=\"" + id + "-title\">\n<h2 id=\"" + id + "-title\">Confusion matrix" +
         of + "</h2>\n";
    h += "<p class=\"note\">A row for each label spoken, a column for each decision "
         "(<i>none</i>: too short, or no template near enough). Choose a count to list its "
         "takes.</p>\n";
    h += "<div class=\"scroll\"><table class=\"confusion\">\n<thead><tr><td></td>";
    for (const int c : s.columns)
        h += "<th scope=\"col\"" + name_class(column_name(takes, c)) +
             attribute("data-column", column_name(takes, c)) + ">" +
             html_text(column_name(takes, c)) + "</th>";
    h += "</tr></thead>\n<tbody>\n";
    for (std::size_t l = 0; l < takes.labels.size(); ++l) {
        h += "<tr" + attribute("data-row", takes.labels[l]) + "><th scope=\"row\"" +
             name_class(takes.labels[l]) + ">" + html_text(takes.labels[l]) + "</th>";
        for (std::size_t c = 0; c < s.columns.size(); ++c) {
            const long n = s.matrix[l][c];
            // A decision is right when the column's slot is the label's own. Row and column
            // numbers are not compared, because the columns are a list of slots, perhaps with none
            // among them, and their places need not follow the labels.
            const bool right = s.columns[c] == takes.slot[l];
            const std::string kind = n == 0 ? "zero" : right ? "right" : "wrong";
            h += "<td class=\"" + kind + "\" data-count=\"" + std::to_string(n) + "\">";
            if (n == 0) {
                // An empty cell gets a dot and no link, since it has no panel below; the spoken
                // name of the dot is "none".
                h += "<span aria-label=\"none\">.</span></td>";
                continue;
            }
            const std::string label = takes.labels[l] + " heard as " +
                                      column_name(takes, s.columns[c]) + ": " + std::to_string(n) +
                                      (n == 1 ? " take" : " takes");
            h += "<a href=\"#" + cell_id(m, l, c) + "\"" + attribute("aria-label", label) + ">" +
                 std::to_string(n) + "</a></td>";
        }
        h += "</tr>\n";
    }
    h += "</tbody></table></div>\n";

    // The takes of each cell, each shown when its cell is chosen.
    const std::vector<RESULT>& results = *page.method->results;
    h += "<div class=\"cells\">\n";
    for (std::size_t l = 0; l < takes.labels.size(); ++l)
        for (std::size_t c = 0; c < s.columns.size(); ++c) {
            if (s.matrix[l][c] == 0) continue;
            const long n = s.matrix[l][c];
            h += "<div class=\"cell-takes\" id=\"" + cell_id(m, l, c) + "\" tabindex=\"-1\">\n";
            h += "<h3>Spoken " + html_text(takes.labels[l]) + ", decided " +
                 html_text(column_name(takes, s.columns[c])) + of + ": " + std::to_string(n) +
                 (n == 1 ? " take" : " takes") + "</h3>\n<ul>\n";
            // Goes through all results again for each cell that is not empty. The number in the
            // heading comes from the scores and the entries from this test, so score and the pair
            // tested and column_of must count the same takes in the same cells.
            for (std::size_t i = 0; i < results.size(); ++i) {
                const RESULT& r = results[i];
                if (!tested(r) || static_cast<std::size_t>(takes.takes[i].label) != l ||
                    column_place(s, column_of(r)) != c)
                    continue;
                h += "<li" + attribute("data-path", takes.takes[i].path) + ">";
                // Card numbers start at 1; 0 marks a take without a card, whose name is then
                // written without a link.
                h += card_of[i] > 0 ? "<a href=\"#take-" + std::to_string(card_of[i]) + "\">" +
                                          take_name(takes, i) + "</a>"
                                    : take_name(takes, i);
                h += "</li>\n";
            }
            h += "</ul>\n</div>\n";
        }
    h += "</div>\n";

    h += "<div class=\"scroll\"><table class=\"per-label\">\n<caption>Each label" + of +
         "</caption>\n<thead><tr><th scope=\"col\">label</th><th scope=\"col\">tested</th>"
         "<th scope=\"col\">correct</th><th scope=\"col\">accuracy</th></tr></thead>\n<tbody>\n";
    for (std::size_t l = 0; l < takes.labels.size(); ++l)
        h += "<tr" + attribute("data-label", takes.labels[l]) + "><th scope=\"row\"" +
             name_class(takes.labels[l]) + ">" + html_text(takes.labels[l]) +
             "</th><td data-tested=\"" + std::to_string(s.label_tested[l]) + "\">" +
             std::to_string(s.label_tested[l]) + "</td><td data-correct=\"" +
             std::to_string(s.label_correct[l]) + "\">" + std::to_string(s.label_correct[l]) +
             "</td><td>" + percent(s.label_correct[l], s.label_tested[l]) + "</td></tr>\n";
    h += "</tbody></table></div>\n</section>\n";
}

// One method's verdict on a take: the decision, the margin and the distances as bars.
std::string verdict(const PAGE_RUN& run, const METHOD_PAGE& page, std::size_t i, bool several) {
    // Ends in one of three ways: too short, not recognised, or a decision with its bars. The block
    // opened below is closed at each return, so a new early return has to close it as well.
    const TAKES& takes = *run.takes;
    const RESULT& r = (*page.method->results)[i];
    const int own = takes.slot[static_cast<std::size_t>(takes.takes[i].label)];
    std::string v = "<div class=\"verdict\"" + attribute("data-method", page.method->name) + ">\n";
    if (several) v += "<h4>" + html_text(page.method->name) + "</h4>\n";
    if (r.heard.outcome == OUTCOME::too_short) {
        v += "<p>Too short to analyse: " + std::to_string(r.heard.samples) + " samples.</p>\n";
        return v + "</div>\n";
    }
    // Past this test the role is test and the take was analysed, so the decision and the distances
    // below can be read.
    if (r.role != ROLE::test || r.heard.outcome != OUTCOME::analysed) {
        v += "<p>Not recognised: " +
             std::string(r.role == ROLE::trains ? "it is its label's template."
                                                : "its label has no template.") +
             "</p>\n";
        return v + "</div>\n";
    }
    const bool right = r.decision == own;
    // A margin of NaN leaves data-margin empty, while the visible text says "none" through fixed.
    const double m = margin(r, run.info);
    v += "<p class=\"decision " + std::string(right ? "right" : "wrong") + "\">Decided <b" +
         attribute("data-decision", column_name(takes, r.decision)) + ">" +
         html_text(column_name(takes, r.decision)) + "</b>" + (right ? " (right)" : " (wrong)") +
         ", margin <span data-margin=\"" + (std::isnan(m) ? std::string() : number_text(m)) +
         "\">" + fixed(m) + "</span></p>\n";
    // The bars are scaled to the largest finite distance among the trained slots: distances of 20
    // and 50 give widths of 40.0% and 100.0%. An infinite distance neither stretches the scale nor
    // gets a bar, and a largest of 0 gives empty bars instead of a division by zero.
    float largest = 0;
    for (int slot = 0; slot < template_slots; ++slot)
        if (run.info.trained[slot] && std::isfinite(r.distance[slot]))
            largest = std::max(largest, r.distance[slot]);
    v += "<ul class=\"bars\" aria-label=\"distance to each template\">\n";
    for (int slot = 0; slot < template_slots; ++slot) {
        if (!run.info.trained[slot]) continue;
        const float d = r.distance[slot];
        const double share =
            largest > 0 && std::isfinite(d) ? 100.0 * static_cast<double>(d / largest) : 0.0;
        // After a right decision both classes stand on the same row; the style sheet's rule for
        // the two together colours it green, not red.
        std::string kind = slot == r.decision ? " decided" : "";
        if (slot == own) kind += " own";
        char width[32];
        std::snprintf(width, sizeof width, "%.1f%%", share);
        v += "<li class=\"bar-row" + kind + "\"><span class=\"slot\"" +
             attribute("title", takes.slot_name(slot)) + ">" + html_text(takes.slot_name(slot)) +
             "</span><span class=\"track\"><span class=\"bar\" " + "style=\"width:" + width +
             "\"></span></span><span class=\"value\" data-distance=\"" + distance_text(d) + "\">" +
             fixed(static_cast<double>(d)) + "</span></li>\n";
    }
    v += "</ul>\n";
    return v + "</div>\n";
}

// Appends one card. Two numbers are at work and must not be mixed: take.index finds the take and
// its results, while take.number names the card's id and the files in the folder "takes", which
// write_page wrote under the same number.
void take_card(std::string& h, const PAGE_RUN& run, const std::vector<METHOD_PAGE>& pages,
               const SHOWN_TAKE& take, const TAKE_MEDIA& media) {
    const TAKES& takes = *run.takes;
    const std::size_t i = take.index;
    const RESULT& first = (*pages.front().method->results)[i];
    std::string cells;
    for (std::size_t m = 0; m < pages.size(); ++m) {
        const RESULT& r = (*pages[m].method->results)[i];
        if (!tested(r)) continue;
        const auto label = static_cast<std::size_t>(takes.takes[i].label);
        // One id for each method that tested the take, with spaces between them. The script looks
        // for the chosen cell in this list, so a take that no method tested has an empty list and
        // is hidden whenever a cell is chosen.
        cells += (cells.empty() ? "" : " ") +
                 cell_id(m, label, column_place(pages[m].scores, column_of(r)));
    }
    const std::string number = std::to_string(take.number);
    h += "<article class=\"take\" id=\"take-" + number + "\"" + attribute("data-cells", cells) +
         attribute("data-path", takes.takes[i].path) + ">\n";
    h += "<h3>" + take_name(takes, i) + "</h3>\n";
    h += "<p class=\"spoken\">Spoken: <b" + attribute("data-label", label_of(takes, i)) + ">" +
         html_text(label_of(takes, i)) + "</b>";
    // Whether the rule ended the take is read from the first method's result and stands for all of
    // them.
    if (first.heard.outcome != OUTCOME::skipped && !first.heard.ended_by_rule && !run.whole)
        h += "; not ended by the recording rule";
    h += "</p>\n";
    h += "<div class=\"heard\">\n";
    // The player here and the picture below are written only when both files were made, so the
    // card has no link to a missing file. Otherwise the description holds the reason and is shown
    // in their place.
    if (media.files) {
        h += "<audio controls preload=\"metadata\" src=\"takes/" + number + ".wav\"" +
             attribute("aria-label", "what the card heard of " + takes.takes[i].path) +
             "></audio>\n<p class=\"note\">What the card heard: " + media.heard + " at " +
             std::to_string(programs::card_rate_hz) + " Hz.</p>\n";
    }
    h += "<div class=\"verdicts\">\n";
    for (const auto& page : pages) h += verdict(run, page, i, pages.size() > 1);
    h += "</div>\n</div>\n";
    if (media.files) {
        // The stated width and height let the browser keep room for a picture that is loaded late,
        // so the cards below it move less as pictures arrive.
        h += "<figure>\n<a href=\"takes/" + number + ".png\">" + "<img src=\"takes/" + number +
             ".png\" loading=\"lazy\" width=\"1000\" height=\"760\"" +
             attribute("alt",
                       "tamview's picture of " + takes.takes[i].path + ": " + media.description) +
             "></a>\n<figcaption>" + html_text(media.description) + "</figcaption>\n</figure>\n";
    } else {
        h += "<p class=\"note\">No sound or picture: " + html_text(media.description) + "</p>\n";
    }
    h += "</article>\n";
}

// The takes whose decisions differ between the methods, a column for each method.
void differences(std::string& h, const PAGE_RUN& run, const std::vector<METHOD_PAGE>& pages,
                 const std::vector<int>& card_of) {
    // Rows are gathered before anything is written to the page, since with no row a single
    // sentence takes the table's place.
    const TAKES& takes = *run.takes;
    std::string rows;
    for (std::size_t i = 0; i < takes.takes.size(); ++i) {
        bool differ = false;
        const RESULT& first = (*pages.front().method->results)[i];
        for (const auto& page : pages) {
            const RESULT& r = (*page.method->results)[i];
            // Comparing each method with the first is enough, for if all agree with it they agree
            // with one another. Columns are compared, not outcomes, so too short in one method and
            // no template near enough in another count as alike. An untested take has no
            // meaningful column, hence the check of tested before it.
            differ = differ || tested(r) != tested(first) ||
                     (tested(r) && column_of(r) != column_of(first));
        }
        if (!differ) continue;
        rows += "<tr" + attribute("data-path", takes.takes[i].path) + "><th scope=\"row\">" +
                (card_of[i] > 0 ? "<a href=\"#take-" + std::to_string(card_of[i]) + "\">" +
                                      take_name(takes, i) + "</a>"
                                : take_name(takes, i)) +
                "</th><td>" + html_text(label_of(takes, i)) + "</td>";
        for (const auto& page : pages) {
            const RESULT& r = (*page.method->results)[i];
            // A dash marks a method that did not test the take, as distinct from "none", which is
            // a decision.
            rows += "<td" + attribute("data-method", page.method->name) + ">" +
                    (tested(r) ? html_text(column_name(takes, column_of(r))) : "-") + "</td>";
        }
        rows += "</tr>\n";
    }
    h += "<section id=\"differ\" aria-labelledby=\"differ-title\">\n"
         "<h2 id=\"differ-title\">Where the methods differ</h2>\n";
    if (rows.empty()) {
        h += "<p>The methods decide every take alike.</p>\n</section>\n";
        return;
    }
    h += "<div class=\"scroll\"><table class=\"differ\">\n<thead><tr><th scope=\"col\">take</th>"
         "<th scope=\"col\">spoken</th>";
    for (const auto& page : pages)
        h += "<th scope=\"col\">" + html_text(page.method->name) + "</th>";
    h += "</tr></thead>\n<tbody>\n" + rows + "</tbody></table></div>\n</section>\n";
}

// Whether path names a folder that may be replaced by a page: an empty one, or one whose
// index.html is a page of ours.
bool replaceable(const std::string& path) {
    std::error_code error;
    // is_empty also answers true for a regular file of no length, so a caller has to make sure
    // first that path is a folder.
    if (std::filesystem::is_empty(path, error) && !error) return true;
    const std::string index = path + "/index.html";
    struct stat st;
    // lstat does not follow links, so an index.html that is a symbolic link is refused even when
    // it leads to a page with the mark.
    if (::lstat(index.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::ifstream in(index, std::ios::binary);
    // Only the first 1024 bytes are searched, so the mark must stay near the top of the page. A
    // shorter file is cut to what was read before the search.
    std::string head(1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return head.find(generator_mark) != std::string::npos;
}

// The effective group is asked first, as getgroups need not include it. On failure, which includes
// more than 256 groups, getgroups returns -1; std::max turns that into an empty range, and the
// answer is then no.
bool in_group(gid_t gid) {
    if (gid == ::getegid()) return true;
    gid_t groups[256];
    const int n = ::getgroups(256, groups);
    return std::find(groups, groups + std::max(n, 0), gid) != groups + std::max(n, 0);
}

// The mode bits' word on writing in a folder (the owner's for its owner, the group's for its
// group, the others' for the rest), root held to them as every output of these programs is.
bool may_write(const struct stat& st) {
    // The first class that fits decides alone. With mode 0575 the owner is refused although the
    // group may write, and a member of the group does not fall through to the others' bits.
    if (::geteuid() == st.st_uid) return (st.st_mode & S_IWUSR) != 0;
    if (in_group(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// The name without the slashes that may end it ("out/" is the folder "out").
std::string trimmed(const std::string& name) {
    // A name of nothing but slashes becomes "/", and an empty name stays empty, since substr(0, 1)
    // of it is empty too.
    const std::size_t end = name.find_last_not_of('/');
    return end == std::string::npos ? name.substr(0, 1) : name.substr(0, end + 1);
}

// The slashes at the end must go first: the parent of "a/b/" would come out as "a/b", not "a". A
// bare name such as "page" has an empty parent, which becomes "." so that paths can be built on
// it.
std::string folder_of(const std::string& out) {
    const std::filesystem::path parent = std::filesystem::path(trimmed(out)).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// Writes one file of the page in the new folder.
bool write_one(const std::string& path, const std::string& text, std::string& error) {
    return platform::replace_file(
        path,
        [&](std::FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); },
        error);
}

// What the pictures number by slot, where a slot's name is not its number: "In the pictures the
// templates go by slot: 0 is "no", 1 is "yes"."
std::string legend(const PAGE_RUN& run) {
    // One slot whose name differs from its number is enough to bring in the whole list, with the
    // slots that match as well. If none differs the result is empty and the page says nothing of
    // slots. The text is plain, and page_html escapes it.
    std::string out;
    bool named = false;
    for (int slot = 0; slot < template_slots; ++slot) {
        if (!run.info.trained[slot]) continue;
        const std::string name = run.takes->slot_name(slot);
        named = named || name != std::to_string(slot);
        out += (out.empty() ? "" : ", ") + std::to_string(slot) + " is \"" + name + "\"";
    }
    return named ? "In the pictures the templates go by slot: " + out + "." : "";
}

// What a take's picture shows, in the names of the page: the nearest and the runner-up, or why it
// is too short.
std::string description_of(const TAKES& takes, const explain::TRACE& trace) {
    // The tests go from the least known to the most: a trace that was not analysed has only its
    // length to tell, and nearest is used as an index only once it is known not to be negative.
    // The runner-up has its own test, as there may be a nearest template without a second one.
    std::string out;
    const explain::DECISION& d = trace.decision;
    if (!trace.analysed)
        out = "too short: " + std::to_string(trace.cut.size()) + " samples";
    else if (!trace.with_templates || d.nearest < 0)
        out = "no templates to compare it with";
    else {
        out = "nearest " + takes.slot_name(d.nearest) + " at " +
              fixed(static_cast<double>(d.distance[d.nearest]));
        if (d.runner_up >= 0)
            out += ", runner-up " + takes.slot_name(d.runner_up) + " at " +
                   fixed(static_cast<double>(d.distance[d.runner_up])) + ", margin " +
                   fixed(d.margin());
    }
    // The hint is added in each of the three cases, provided there is one.
    if (const std::string hint = explain::hint(trace); !hint.empty()) out += "; " + hint;
    return out;
}

}  // namespace

// Makes text fit for both content and quoted attributes, which is why both kinds of quote are
// replaced. The text passes through platform::shown first. Each character is then handled once, so
// the ampersands written here are not escaped again.
std::string html_text(const std::string& text) {
    std::string out;
    for (const char c : platform::shown(text)) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Chooses the takes that get a card and numbers them in the order of the page: all the wrong ones,
// then those not ended, then those too short. With take 1 wrong and takes 0 and 2 not ended, the
// numbers are 1 for take 1, 2 for take 0 and 3 for take 2. One wrong method makes a take wrong,
// but the other two tests read the first method only, so run.methods must not be empty.
std::vector<SHOWN_TAKE> takes_to_show(const PAGE_RUN& run) {
    const TAKES& takes = *run.takes;
    std::vector<SHOWN_TAKE> shown;
    for (const auto section : {SHOWN_TAKE::wrong, SHOWN_TAKE::not_ended, SHOWN_TAKE::too_short})
        for (std::size_t i = 0; i < takes.takes.size(); ++i) {
            const RESULT& first = (*run.methods.front().results)[i];
            bool wrong = false;
            for (const auto& method : run.methods)
                wrong = wrong || is_wrong(takes, (*method.results)[i], i);
            const bool not_ended =
                first.heard.outcome != OUTCOME::skipped && !first.heard.ended_by_rule && !run.whole;
            const bool too_short = first.heard.outcome == OUTCOME::too_short;
            // A take goes into the first section that fits, so it gets one card even when several
            // reasons hold. One that fits none also lands on too_short here, which the second half
            // of the next test sorts out.
            const SHOWN_TAKE::SECTION its = wrong       ? SHOWN_TAKE::wrong
                                            : not_ended ? SHOWN_TAKE::not_ended
                                                        : SHOWN_TAKE::too_short;
            if (its != section || (!wrong && !not_ended && !too_short)) continue;
            shown.push_back({i, static_cast<int>(shown.size()) + 1, section});
        }
    return shown;
}

// Builds the whole of index.html as one text without touching the disk. media runs parallel to
// shown, media[k] belonging to the card shown[k], so the two must have the same length. The first
// method supplies the score in the heading, so there must be at least one.
std::string page_html(const PAGE_RUN& run, const std::vector<SHOWN_TAKE>& shown,
                      const std::vector<TAKE_MEDIA>& media) {
    const TAKES& takes = *run.takes;
    std::vector<METHOD_PAGE> pages;
    // Must loop by reference: each page keeps the address of its method, and the address of a copy
    // would be dead after its turn.
    for (const auto& method : run.methods)
        pages.push_back({&method, score(takes, *method.results)});
    // From a take's index to its card's number, with 0 for a take that has no card.
    std::vector<int> card_of(takes.takes.size(), 0);
    for (const auto& take : shown) card_of[take.index] = take.number;

    // The generator mark comes before the title, because the source in the title may be of any
    // length and replaceable searches only the start of the file.
    std::string h = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n" +
                    std::string(generator_mark) +
                    "\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                    "<title>tameval: " +
                    html_text(run.source) +
                    "</title>\n<link rel=\"stylesheet\" href=\"page.css\">\n"
                    "<script src=\"page.js\" defer></script>\n</head>\n<body>\n";
    h += "<a class=\"skip\" href=\"#takes\">Skip to the takes</a>\n";
    const SCORES& s = pages.front().scores;
    h += "<header>\n<h1>tameval: " + std::to_string(s.correct) + " of " + std::to_string(s.tested) +
         " correct (" + percent(s.correct, s.tested) + ")</h1>\n</header>\n<main>\n";
    run_facts(h, run, pages);
    for (std::size_t m = 0; m < pages.size(); ++m)
        matrix(h, run, m, pages[m], pages.size() > 1, card_of);
    if (pages.size() > 1) differences(h, run, pages, card_of);

    h += "<section id=\"takes\" tabindex=\"-1\" aria-labelledby=\"takes-title\">\n"
         "<h2 id=\"takes-title\">Takes to look at</h2>\n"
         "<p id=\"filter\" class=\"filter\" hidden><span id=\"filter-text\"></span> "
         "<button type=\"button\" id=\"show-all\">Show all takes</button></p>\n";
    if (shown.empty())
        h += "<p>None: every take was cut by the rule and decided right.</p>\n";
    else
        h += "<p class=\"note\">Each bar is the distance to a template: red the one decided, "
             "green the take's own label's. A picture opens full size when chosen. " +
             html_text(legend(run)) + "</p>\n";
    // Indexed by the section's value, so the titles have to stand in the order of the enumeration.
    static const char* const titles[] = {"Wrong", "Not ended by the recording rule",
                                         "Too short to analyse"};
    for (const auto section : {SHOWN_TAKE::wrong, SHOWN_TAKE::not_ended, SHOWN_TAKE::too_short}) {
        bool any = false;
        for (std::size_t k = 0; k < shown.size(); ++k) {
            if (shown[k].section != section) continue;
            // The group is opened at its first card, so a section without cards leaves no heading.
            if (!any)
                h += "<div class=\"group\">\n<h3 class=\"group-title\">" +
                     std::string(titles[section]) + "</h3>\n";
            any = true;
            take_card(h, run, pages, shown[k], media[k]);
        }
        if (any) h += "</div>\n";
    }
    h += "</section>\n</main>\n</body>\n</html>\n";
    return h;
}

// The text is made at the first call and kept until the program ends, so the reference stays good.
// A cell's panel is hidden until it is the page's target or has the class "chosen"; the target
// rule lets the counts open their lists even without the script. The last rule needs its
// "!important", since on wide screens the cards are set to a grid, which would otherwise override
// the hidden attribute.
const std::string& page_css() {
    static const std::string css =
        R"css(/* tameval's page: one column on a phone, wider on a desk. */
:root {
    --ink: #1c1c1c;
    --muted: #595959;
    --line: #c8c8c8;
    --panel: #f3f3f3;
    --accent: #1a5fb4;
    --right: #d9f0df;
    --right-ink: #1d6b38;
    --wrong: #fbdcdc;
    --wrong-ink: #a51d2d;
}
* { box-sizing: border-box; }
html { -webkit-text-size-adjust: 100%; }
body {
    margin: 0;
    font: 16px/1.45 system-ui, -apple-system, "Segoe UI", sans-serif;
    color: var(--ink);
    background: #fff;
    overflow-wrap: anywhere;
}
header, main { max-width: 70rem; margin: 0 auto; padding: 0 1rem; }
h1 { font-size: 1.45rem; margin: 1rem 0 0.5rem; }
h2 { font-size: 1.2rem; margin: 1.75rem 0 0.5rem; border-bottom: 1px solid var(--line); }
h3 { font-size: 1.05rem; margin: 1rem 0 0.4rem; }
h4 { font-size: 0.95rem; margin: 0 0 0.25rem; }
.path { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 0.9em; }
.note { color: var(--muted); font-size: 0.9rem; }
.skip { position: absolute; left: -100vw; }
.skip:focus { left: 0.5rem; top: 0.5rem; background: #fff; padding: 0.25rem 0.5rem; }
.facts { display: grid; grid-template-columns: max-content minmax(0, 1fr); gap: 0.2rem 1rem; }
.facts dt { color: var(--muted); }
.facts dd { margin: 0; }
.plain { padding-left: 1.2rem; }
.scroll { max-width: 100%; overflow-x: auto; margin: 0.5rem 0; }
table { border-collapse: collapse; }
caption { text-align: left; font-weight: 600; padding: 0.25rem 0; }
th, td { border: 1px solid var(--line); padding: 0.2rem 0.4rem; text-align: right;
         overflow-wrap: normal; }
th.long { min-width: 5rem; max-width: 10rem; word-break: break-all; }
thead th:first-child { text-align: left; }
th { background: var(--panel); font-weight: 600; }
th[scope="row"] { text-align: left; }
.confusion td { padding: 0; text-align: center; min-width: 2.1rem; }
.confusion td > a, .confusion td > span { display: block; padding: 0.3rem 0.45rem; }
.confusion td.zero { color: var(--muted); }
.confusion td.right { background: var(--right); }
.confusion td.right > a { color: var(--right-ink); }
.confusion td.wrong { background: var(--wrong); }
.confusion td.wrong > a { color: var(--wrong-ink); font-weight: 700; }
a { color: var(--accent); }
a:focus-visible, button:focus-visible, audio:focus-visible, [tabindex]:focus-visible {
    outline: 3px solid var(--accent);
    outline-offset: 2px;
}
.confusion td > a:focus-visible { outline-offset: -3px; }
.cell-takes { display: none; border: 2px solid var(--accent); border-radius: 6px;
              padding: 0.25rem 1rem 0.5rem; margin: 0.75rem 0; }
.cell-takes:target, .cell-takes.chosen { display: block; }
.cell-takes ul { padding-left: 1.2rem; margin: 0.25rem 0; }
.filter { background: var(--panel); padding: 0.5rem 0.75rem; border-radius: 6px; }
button { font: inherit; padding: 0.3rem 0.8rem; border: 1px solid var(--accent);
         border-radius: 4px; background: #fff; color: var(--accent); cursor: pointer; }
.take { border: 1px solid var(--line); border-radius: 8px; padding: 0.25rem 0.85rem 0.85rem;
        margin: 0.9rem 0; }
.take h3 { margin-top: 0.6rem; }
.take audio { display: block; width: 100%; max-width: 28rem; margin: 0.5rem 0; }
.verdicts { display: grid; grid-template-columns: repeat(auto-fit, minmax(10.5rem, 1fr));
            gap: 0.75rem; }
.verdict { min-width: 0; }
.decision.right b { color: var(--right-ink); }
.decision.wrong b { color: var(--wrong-ink); }
.bars { list-style: none; padding: 0; margin: 0.25rem 0; max-width: 32rem; }
.bar-row { display: grid; grid-template-columns: minmax(2rem, 4.5rem) minmax(0, 1fr) 4.2rem;
           gap: 0.4rem; align-items: center; font-size: 0.85rem; }
.bar-row .slot { text-align: right; overflow: hidden; text-overflow: ellipsis;
                 white-space: nowrap; }
.bar-row .value { text-align: right; font-variant-numeric: tabular-nums; }
.track { display: block; height: 0.8rem; background: var(--panel); }
.bar { display: block; height: 100%; background: #8fa9c9; }
.bar-row.decided .bar { background: var(--wrong-ink); }
.bar-row.own .bar { background: var(--right-ink); }
.bar-row.decided.own .bar { background: var(--right-ink); }
.bar-row.decided .slot, .bar-row.own .slot { font-weight: 700; }
figure { margin: 0.75rem 0 0; }
figure img { display: block; max-width: 100%; height: auto; border: 1px solid var(--line); }
figcaption { color: var(--muted); font-size: 0.85rem; margin-top: 0.25rem; }
@media (min-width: 60rem) {
    .take { display: grid; grid-template-columns: minmax(0, 1fr) minmax(0, 1.4fr);
            column-gap: 1.25rem; align-items: start; }
    .take > h3, .take > .spoken, .take > .note { grid-column: 1 / -1; }
    .take > figure { margin: 0; }
}
[hidden] { display: none !important; }
)css";
    return css;
}

// The address's hash holds the choice, so links, the back button and a reload all go through
// fromHash. A "cell-" hash opens its panel and hides the cards that do not list it, a "take-" hash
// changes nothing so that a filter stays on, and others, such as "#takes" from the button, show
// all cards again. Ids are searched with a space on both sides, or "cell-0-1-1" would also be
// found in "cell-0-1-12".
const std::string& page_js() {
    static const std::string js =
        R"js(// tameval's page: choosing a count of a confusion matrix lists its takes (its panel is the
// page's target) and shows only the cards of those takes; "Show all takes" shows them all again.
"use strict";
(function () {
    var chosen = null;
    function choose(id) {
        var panel = id && id.indexOf("cell-") === 0 ? document.getElementById(id) : null;
        if (!panel && id && id.indexOf("take-") === 0) return;  // a card of the list: keep it
        chosen = panel;
        var panels = document.querySelectorAll(".cell-takes");
        for (var p = 0; p < panels.length; p++) panels[p].classList.toggle("chosen", panels[p] === panel);
        var cards = document.querySelectorAll("article.take");
        for (var i = 0; i < cards.length; i++) {
            var cells = " " + (cards[i].getAttribute("data-cells") || "") + " ";
            cards[i].hidden = panel !== null && cells.indexOf(" " + id + " ") < 0;
        }
        var groups = document.querySelectorAll("#takes .group");
        for (var g = 0; g < groups.length; g++)
            groups[g].hidden = groups[g].querySelector("article.take:not([hidden])") === null;
        var filter = document.getElementById("filter");
        filter.hidden = panel === null;
        if (panel) {
            document.getElementById("filter-text").textContent =
                "Showing the cards of: " + panel.querySelector("h3").textContent + ".";
            panel.focus();
        }
    }
    function fromHash() { choose(decodeURIComponent(location.hash.replace(/^#/, ""))); }
    window.addEventListener("hashchange", fromHash);
    document.addEventListener("DOMContentLoaded", function () {
        document.getElementById("show-all").addEventListener("click", function () {
            location.hash = "#takes";
            document.getElementById("takes").focus();
        });
        fromHash();
    });
})();
)js";
    return js;
}

// Answers with the reason why no page can be written at the given name, or with an empty text when
// one can. A target that exists must be a folder that replaceable accepts, and one that does not
// exist is fine. In both cases the folder around it must exist and be open to writing, because the
// new page is first built there.
std::string check_page_target(const std::string& given) {
    if (given.empty()) return std::strerror(ENOENT);
    const std::string out = trimmed(given);
    struct stat st;
    // lstat sees a symbolic link itself, so a link to a folder is "not a folder" here. That needs
    // the trimmed name, as a slash at the end would make the system follow the link.
    if (::lstat(out.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) return "not a folder";
        if (!replaceable(out)) return "a folder that is not a page of tameval's";
    } else if (errno != ENOENT) {
        // ENOENT alone goes on. A missing parent gives it as well, and the stat of the folder
        // below then reports that.
        return std::strerror(errno);
    }
    const std::string folder = folder_of(out);
    if (::stat(folder.c_str(), &st) != 0) return std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return std::strerror(ENOTDIR);
    if (!may_write(st)) return std::strerror(EACCES);
    // A read-only file system, or one without room for a folder: tried, and undone.
    std::string probe = folder + "/.tameval-page.XXXXXX";
    // mkdtemp writes the name it chose over the X's in probe, which is how rmdir then finds the
    // same folder.
    if (::mkdtemp(probe.data()) == nullptr) return std::strerror(errno);
    ::rmdir(probe.c_str());
    return {};
}

// Ends the program with status 1 when the page cannot be written; an empty name means that no page
// is wanted. write_page makes the same check again, since the folder may have changed by then.
void check_page(const std::string& out) {
    if (out.empty()) return;
    if (const std::string why = check_page_target(out); !why.empty()) {
        platform::report("cannot write the page '%s': %s", out.c_str(), why.c_str());
        std::exit(1);
    }
}

// Writes the page at given, or returns false with the reason in error. The order matters: check
// the target, build all files in a temporary folder, and only then put that in the target's place.
// set may be null, in which case the traces are drawn without a decision.
bool write_page(const std::string& given, const PAGE_RUN& run, const TEMPLATE_SET* set,
                std::string& error) {
    const std::string out = trimmed(given);
    if (error = check_page_target(out); !error.empty()) return false;
    const std::string name = std::filesystem::path(out).filename().string();
    // For "out/report" this is "out/.report.XXXXXX". It lies beside the target because a rename
    // cannot cross from one file system to another.
    std::string temp = folder_of(out) + "/." + (name.empty() ? "page" : name) + ".XXXXXX";
    if (::mkdtemp(temp.data()) == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    ::chmod(
        temp.c_str(), 0777 & ~[] {
            // The mask can only be read by setting it, so it is set to 0 and put back at once;
            // another thread creating a file in that moment would do so without a mask. mkdtemp
            // makes a folder of mode 0700, and this gives it the mode of an ordinary new folder: a
            // mask of 022 leads to 0755.
            const mode_t mask = ::umask(0);
            ::umask(mask);
            return mask;
        }());
    // From here until the folder is moved into place, each failure has to leave through this
    // function, or the temporary folder would stay behind. The reason is stored before the
    // removal, whose own errors are ignored.
    const auto give_up = [&](const std::string& why) {
        error = why;
        std::error_code ignored;
        std::filesystem::remove_all(temp, ignored);
        return false;
    };
    if (::mkdir((temp + "/takes").c_str(), 0777) != 0) return give_up(std::strerror(errno));

    const TAKES& takes = *run.takes;
    // The same list serves the file names below and page_html, which is what keeps the card
    // numbers and the files together.
    const std::vector<SHOWN_TAKE> shown = takes_to_show(run);
    std::vector<TAKE_MEDIA> media(shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const std::string& path = takes.takes[shown[k].index].path;
        explain::TRACE trace;
        std::string why;
        if (!explain::hear_file(path, run.whole, trace, why)) {
            // A take that cannot be heard again does not stop the page: its card carries this
            // reason and no files. Failing to write a file, further down, gives up the whole page.
            media[k].description = "it could not be heard again: " + why;
            continue;
        }
        if (set != nullptr) explain::decide(trace, *set);
        std::vector<std::uint8_t> card(trace.heard.size());
        // The trace's samples are centred on 0, while 8-bit WAV files hold unsigned ones with
        // silence at 128: -128 becomes 0, 0 becomes 128 and 127 becomes 255.
        for (std::size_t s = 0; s < card.size(); ++s)
            card[s] = static_cast<std::uint8_t>(trace.heard[s] + 128);
        const std::string base = temp + "/takes/" + std::to_string(shown[k].number);
        if (!audio::write_card_wav(base + ".wav", card.data(), card.size(), programs::card_rate_hz,
                                   why))
            return give_up(why);
        if (!platform::replace_file(
                base + ".png", [&](std::FILE* f) { return explain::write_png(f, trace); }, why))
            return give_up(why);
        // Set only after both the sound and the picture are written, because the card links to
        // both on the strength of it.
        media[k].files = true;
        media[k].description = description_of(takes, trace);
        char seconds[32];
        // The length follows from the number of samples: 12000 of them at 8000 Hz read "1.50 s".
        std::snprintf(seconds, sizeof seconds, "%.2f s",
                      static_cast<double>(card.size()) / programs::card_rate_hz);
        media[k].heard = seconds;
    }
    std::string why;
    // The chain stops at the first file that fails, with that file's reason in why.
    if (!write_one(temp + "/page.css", page_css(), why) ||
        !write_one(temp + "/page.js", page_js(), why) ||
        !write_one(temp + "/index.html", page_html(run, shown, media), why))
        return give_up(why);

    // Into place: a new name, or in exchange for the page (or empty folder) there, which then
    // goes.
    if (::rename(temp.c_str(), out.c_str()) == 0) return true;
    // rename puts the folder at a free name or over an empty folder. A folder with something in it
    // gives EEXIST or ENOTEMPTY, depending on the file system, and only that case goes on to the
    // exchange.
    if (errno != EEXIST && errno != ENOTEMPTY) return give_up(std::strerror(errno));
    // Asked again, because hearing the takes takes time and the folder may have been filled with
    // something else since the first check.
    if (!replaceable(out)) return give_up("a folder that is not a page of tameval's");
    // The exchange swaps the two names in one step, so there is no moment at which the target is
    // missing. Afterwards temp names the old contents, which is why the removal below takes temp
    // and not out.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, out.c_str(), RENAME_EXCHANGE) != 0)
        return give_up(std::strerror(errno));
    std::error_code ignored;
    std::filesystem::remove_all(temp, ignored);  // the old page
    // The new page is in place by now, so old files that could not be removed do not make this a
    // failure.
    return true;
}

// Wraps write_page for callers that need only a yes or no: the reason for a failure, or the
// address of the finished page, goes out through platform::report.
bool show_page(const std::string& out, const PAGE_RUN& run, const TEMPLATE_SET* set) {
    std::string error;
    if (!write_page(out, run, set, error)) {
        platform::report("cannot write the page '%s': %s", out.c_str(), error.c_str());
        return false;
    }
    platform::report("the page is at %s", page_address(out).c_str());
    return true;
}

// Gives the file address of the page's index.html. The path is made absolute and then tidied as
// text, so "." and ".." go without a look at the disk. Bytes outside the plain set are written as
// a percent sign and two hex digits: a space, 0x20, becomes "%20", and a letter of two bytes in
// UTF-8 becomes two such groups.
std::string page_address(const std::string& out) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(out, error);
    path = path.lexically_normal() / "index.html";
    std::string address = "file://";
    static const char* const hex = "0123456789ABCDEF";
    for (const char c : path.string()) {
        // The cast is needed for the table below: a char may be negative from 0x80 upwards, and
        // the shift would then give an index outside hex.
        const auto u = static_cast<unsigned char>(c);
        // The slash counts as plain, so the path keeps its parts in the address.
        const bool plain = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                           (u >= '0' && u <= '9') || std::strchr("/-._~", c) != nullptr;
        if (plain) {
            address += c;
        } else {
            address += '%';
            address += hex[u >> 4];
            address += hex[u & 15];
        }
    }
    return address;
}

}  // namespace tameval
