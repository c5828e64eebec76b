// tameval's page: which takes it shows, where two methods differ, and that no name from outside
// becomes markup or a path.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tameval/html_page.h"

namespace {

using tameval::OUTCOME;
using tameval::RESULT;

RESULT decided(int slot) {
    RESULT r;
    r.heard.outcome = OUTCOME::analysed;
    r.decision = static_cast<std::int8_t>(slot);
    for (int k = 0; k < 2; ++k) r.distance[k] = k == slot ? 1.0f : 5.0f;
    return r;
}

// The values of every attribute name="..." in html.
std::vector<std::string> values_of(const std::string& html, const std::string& name) {
    std::vector<std::string> out;
    const std::string open = " " + name + "=\"";
    for (std::size_t at = html.find(open); at != std::string::npos; at = html.find(open, at)) {
        at += open.size();
        out.push_back(html.substr(at, html.find('"', at) - at));
    }
    return out;
}

// Whether address is one of the page's own files (takes/N.wav or .png, page.css, page.js) or a
// place in the page (#id).
bool own_address(const std::string& address) {
    if (address == "page.css" || address == "page.js") return true;
    if (address.size() > 1 && address[0] == '#')
        return address.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-", 1) ==
               std::string::npos;
    const std::string head = "takes/";
    if (address.compare(0, head.size(), head) != 0) return false;
    const std::size_t dot = address.find_first_not_of("0123456789", head.size());
    return dot > head.size() && dot != std::string::npos &&
           (address.substr(dot) == ".wav" || address.substr(dot) == ".png");
}

// The text between the first open and the close that follows it.
std::string section(const std::string& html, const std::string& open, const std::string& close) {
    const std::size_t from = html.find(open);
    if (from == std::string::npos) return {};
    return html.substr(from, html.find(close, from) - from);
}

TEST(HtmlPage, TwoMethodsSideBySideAndNoNameAsMarkupOrPath) {
    tameval::TAKES takes;
    takes.labels = {"go", "<b>stop</b>"};
    takes.slot = {0, 1};
    takes.takes = {{"go/a.wav", 0},
                   {"../../outside/\"><img src=x onerror=alert(1)>.wav", 0},
                   {"/an/absolute/take.wav", 1},
                   {"stop/b.wav", 1}};
    // The first method is wrong on take 1 only; the second on takes 1 (alike) and 2.
    const std::vector<RESULT> seed = {decided(0), decided(1), decided(1), decided(1)};
    const std::vector<RESULT> dtw = {decided(0), decided(1), decided(0), decided(1)};
    tameval::PAGE_RUN run{"list.txt", &takes, {}, false, {{"seed", &seed}, {"dtw", &dtw}}};
    run.info.trained[0] = run.info.trained[1] = true;

    const auto shown = tameval::takes_to_show(run);
    std::set<std::size_t> shown_takes;
    for (const auto& take : shown) shown_takes.insert(take.index);
    EXPECT_EQ(shown_takes, (std::set<std::size_t>{1, 2})) << "the takes wrong under either";
    std::vector<tameval::TAKE_MEDIA> media(shown.size(), {true, "nearest", "0.50 s"});
    const std::string html = tameval::page_html(run, shown, media);

    // Where they differ: take 2 only, with each method's decision in its column.
    const std::string differ = section(html, "<section id=\"differ\"", "</section>");
    EXPECT_EQ(values_of(differ, "data-path"), (std::vector<std::string>{"/an/absolute/take.wav"}));
    EXPECT_NE(differ.find("<td data-method=\"seed\">&lt;b&gt;stop&lt;/b&gt;</td>"
                          "<td data-method=\"dtw\">go</td>"),
              std::string::npos)
        << differ;
    // Each card shows both methods' verdicts, and each method has its matrix.
    const std::string card = section(html, "<article class=\"take\" id=\"take-2\"", "</article>");
    EXPECT_EQ(values_of(card, "data-method"), (std::vector<std::string>{"seed", "dtw"}));
    EXPECT_EQ(
        values_of(section(html, "<section class=\"matrix\" data-method=\"dtw\"", "</section>"),
                  "href"),
        (std::vector<std::string>{"#cell-1-0-0", "#cell-1-0-1", "#cell-1-1-0", "#cell-1-1-1",
                                  "#take-1", "#take-2"}));

    // No name from outside is markup: the page's only tags are its own.
    EXPECT_EQ(html.find("<b>stop"), std::string::npos);
    EXPECT_EQ(html.find("<img src=x"), std::string::npos);
    EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    // Nor a path: every address is one of the page's own files or a place in it.
    for (const char* name : {"src", "href"})
        for (const auto& address : values_of(html, name))
            EXPECT_TRUE(own_address(address)) << name << "=\"" << address << "\"";
}

TEST(HtmlPage, TextIsEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"a < b & c > d", "a &lt; b &amp; c &gt; d"},
        {"\"quoted\" and 'single'", "&quot;quoted&quot; and &#39;single&#39;"},
        {"tab\there\x1b[2J", "tab\\there\\033[2J"},  // control characters as messages show them
        {"zéro", "zéro"},
    };
    for (const auto& [text, html] : cases) EXPECT_EQ(tameval::html_text(text), html) << text;
}

}  // namespace
