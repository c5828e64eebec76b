/*
 * Checks the text form of a template set, ten slots of 15 rows by 10 floats, against the writer,
 * the reader, and the save and load calls that take a path. The format tests stay in memory:
 * written() turns a set into text, read_text_as_templates() turns text into a set plus the
 * reader's line and message, and expect_same_sets() compares two sets bit by bit. The tests of
 * save and load work in a TempDir, where links, folders and a FIFO can be made. awkward_set() is
 * the hard input several of them share. The last test gives a saved file to Octave as an
 * independent reader and compares the bits it saw.
 */
#include "voicelib/templates_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/temp_dir.h"

namespace {

using test_support::read_text;
using test_support::TempDir;
using test_support::write_text;

// Writes the set to a memory stream and returns what it holds. EXPECT is used because ASSERT
// cannot stand in a function that returns a value.
std::string written(const TEMPLATE_SET& set) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    EXPECT_TRUE(write_templates(out, set));
    // The close comes before the copy: open_memstream brings data and size up to date only on a
    // flush or close. The buffer then belongs to the caller, hence the free below.
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    return text;
}

// The outcome of one read. The reader fills line and error through references, so both start from
// known values.
struct READ {
    bool ok = false;
    long line = 0;
    std::string error;
};

// Runs the reader over a string as if it were an open file. The const_cast is sound because the
// stream is opened with "r" and never written to; the text must outlive the stream, which is
// closed before the return.
READ read_text_as_templates(const std::string& text, TEMPLATE_SET& set) {
    READ r;
    // fmemopen of no bytes is refused, so an empty text is read from an empty file instead.
    std::FILE* in =
        text.empty() ? std::tmpfile() : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    r.ok = read_templates(in, set, r.line, r.error);
    std::fclose(in);
    return r;
}

// Equal bit for bit; a NaN matches any NaN of the same sign (the text keeps no payload).
bool same_float(float a, float b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    // The bits are compared because == would call 0.0f and -0.0f equal, and a lost minus sign
    // would go unseen.
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Compares which slots are in use, then the numbers of those that are; what lies in an unused slot
// does not matter. A failed ASSERT leaves this function but not the test that called it.
void expect_same_sets(const TEMPLATE_SET& want, const TEMPLATE_SET& got) {
    for (int k = 0; k < 10; ++k) {
        // Compared as zero or not zero, so two different nonzero flags still count as the same
        // state.
        ASSERT_EQ(want.in_use[k] != 0, got.in_use[k] != 0) << "slot " << k;
        if (want.in_use[k] == 0) continue;
        for (int r = 0; r < 15; ++r)
            for (int c = 0; c < 10; ++c)
                ASSERT_TRUE(same_float(want.reference[k][r][c], got.reference[k][r][c]))
                    << "slot " << k << " row " << r << " column " << c << ": wrote "
                    << want.reference[k][r][c] << ", read " << got.reference[k][r][c];
    }
}

// The floats that are easy to lose on the way through text.
const std::vector<float>& awkward_floats() {
    // Among these are both zeros, values one step from a neighbour (the float after 1 is about
    // 1.00000012), the ends of the normal range, and subnormals, which a parser may flush to zero
    // or report as out of range.
    static const std::vector<float> values = {0.0f,
                                              -0.0f,
                                              1.0f,
                                              -1.0f,
                                              0.1f,
                                              1.0f / 3.0f,
                                              2.0f / 3.0f,
                                              16777216.0f,
                                              16777215.0f,
                                              std::nextafter(1.0f, 2.0f),
                                              std::nextafter(0.1f, 1.0f),
                                              std::nextafter(1e-7f, 1.0f),
                                              FLT_MAX,
                                              -FLT_MAX,
                                              FLT_MIN,
                                              -FLT_MIN,
                                              std::numeric_limits<float>::denorm_min(),
                                              -std::numeric_limits<float>::denorm_min(),
                                              std::nextafter(FLT_MIN, 0.0f),
                                              3.0e-39f,
                                              123456.789f,
                                              9.99999944e-11f,
                                              8.5070592e+37f,
                                              1.17549421e-38f};
    return values;
}

// A random float, any finite bit pattern (a NaN or an infinity is refused when read).
float random_finite(std::mt19937& random) {
    float value = 0;
    // Draws again while the exponent bits are all ones, which is one pattern in 256 on average, so
    // the loop ends soon.
    do value = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    while (!std::isfinite(value));
    return value;
}

// Every slot but 4 filled: the awkward floats first, then random bit patterns.
TEMPLATE_SET awkward_set() {
    TEMPLATE_SET set;
    // The fixed seed gives the same set on each call and each run, so a failure can be repeated.
    std::mt19937 random(20261220);
    // Counts through the awkward list across rows and slots, so each of its 24 values is used
    // once: they fill rows 0 and 1 of slot 0 and the first four places of row 2.
    std::size_t next = 0;
    for (int k = 0; k < 10; ++k) {
        // The gap shows that an unused slot between used ones stays unused after a round trip.
        if (k == 4) continue;
        set.in_use[k] = 1;
        for (auto& row : set.reference[k])
            for (float& value : row)
                value = next < awkward_floats().size() ? awkward_floats()[next++]
                                                       : random_finite(random);
    }
    return set;
}

TEST(TemplatesFile, RoundTripKeepsEveryFloatBitForBit) {
    const TEMPLATE_SET set = awkward_set();
    TEMPLATE_SET back;
    const READ r = read_text_as_templates(written(set), back);
    ASSERT_TRUE(r.ok) << "line " << r.line << ": " << r.error;
    expect_same_sets(set, back);

    // Each number is the shortest text that reads back as its float: none has 10 digits.
    std::istringstream words(written(set));
    // The longest allowed word has 15 characters: a sign, nine digits with a point, and a
    // four-character exponent. The words of the '#' lines pass through the same check and are all
    // shorter.
    for (std::string word; words >> word;)
        EXPECT_LE(word.size(), std::string("-1.17549421e-38").size()) << word;
}

TEST(TemplatesFile, WritesTheTextItDescribes) {
    TEMPLATE_SET set;
    // Slot 2 must come first in the text and in slot_list(): the order is by slot number.
    set.in_use[7] = set.in_use[2] = 1;
    // Each value settles a point of the format: the minus of -0 is kept, 100 is written plainly
    // while 1e9 becomes 1e+09, and the smallest subnormal shrinks to 1e-45.
    const float row[10] = {0.0f,    -0.0f,  0.1f,   -2.5f, 1e-45f,
                           FLT_MAX, 100.0f, -1e30f, 1e9f,  -FLT_MIN};
    for (auto& r : set.reference[2]) std::copy(std::begin(row), std::end(row), r);
    // Each cell gets its own number, row 2 column 3 being 23, so swapped rows and columns would
    // show.
    for (int r = 0; r < 15; ++r)
        for (int c = 0; c < 10; ++c) set.reference[7][r][c] = static_cast<float>(r * 10 + c);

    std::string want = "# tamrin templates 1\n# slot 2\n";
    for (int r = 0; r < 15; ++r)
        want += "0 -0 0.1 -2.5 1e-45 3.4028235e+38 100 -1e+30 1e+09 -1.1754944e-38\n";
    want += "# slot 7\n";
    for (int r = 0; r < 15; ++r) {
        for (int c = 0; c < 10; ++c) want += std::to_string(r * 10 + c) + (c < 9 ? " " : "\n");
    }
    EXPECT_EQ(want, written(set));
    EXPECT_EQ("2, 7", slot_list(set));
    EXPECT_EQ("none", slot_list(TEMPLATE_SET{}));
    // A set with no slot in use still gives a valid file: the header line alone.
    EXPECT_EQ("# tamrin templates 1\n", written(TEMPLATE_SET{}));
}

// A slot holding a number that is not finite is left out of the file, which a read would refuse
// for it; the other slots are written and read back as they were.
TEST(TemplatesFile, SaveLeavesOutASlotThatIsNotFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bad values sit in the first cell, the last cell and one in between, so a scan that stops
    // a row or column short misses one.
    const struct {
        int slot, row, column;
        float value;
        const char* shown;
    } cases[] = {{0, 0, 0, inf, "inf"}, {3, 14, 9, -inf, "-inf"}, {9, 7, 4, nan, "nan"}};
    TEMPLATE_SET set = awkward_set();
    for (const auto& c : cases) {
        set.in_use[c.slot] = 1;
        set.reference[c.slot][c.row][c.column] = c.value;
        EXPECT_EQ(not_finite(set, c.slot), c.shown) << "slot " << c.slot;
    }
    // An empty string means that all the numbers of the slot are finite.
    EXPECT_EQ(not_finite(set, 5), "");

    TempDir dir;
    const std::string path = dir.file("t.txt");
    std::string error;
    // The save reports success although it leaves three slots out; a caller who wants to warn has
    // to ask not_finite() for each slot.
    ASSERT_TRUE(save_templates(path, set, error)) << error;
    TEMPLATE_SET back;
    ASSERT_TRUE(load_templates(path, back, error)) << error;
    // Slots 0, 3 and 9 are missing for their values, slot 4 because awkward_set() never filled it.
    EXPECT_EQ(slot_list(back), "1, 2, 5, 6, 7, 8");
    // The expected result is the same set with the three bad slots marked unused.
    TEMPLATE_SET finite = set;
    for (const auto& c : cases) finite.in_use[c.slot] = 0;
    expect_same_sets(finite, back);
}

// A slot block as the writer makes it: "# slot N" and 15 rows of 10 numbers.
std::string slot_block(int slot, int rows = 15, const std::string& row = "1 2 3 4 5 6 7 8 9 10") {
    // Neither the slot number nor the row count is checked, so the tests can also build faulty
    // blocks, such as slot 10 or a slot of 16 rows.
    std::string text = "# slot " + std::to_string(slot) + "\n";
    for (int r = 0; r < rows; ++r) text += row + "\n";
    return text;
}

const std::string header = "# tamrin templates 1\n";

TEST(TemplatesFile, ReadsAHandEditedFile) {
    // Carriage returns, blank lines, tabs and blanks around the numbers, slots out of order,
    // and the header alone.
    std::string edited = "# tamrin templates 1\r\n\r\n# slot 9  \r\n";
    // Each row is followed by an empty line, so blank lines must be skipped inside a slot too,
    // without counting as rows.
    for (int r = 0; r < 15; ++r) edited += "  1\t2 3  4 5 6 7 8 9 10 \r\n\n";
    edited += "\n" + slot_block(0, 15, "-1 -2 -3 -4 -5 -6 -7 -8 -9 -10") + "\n\n";

    TEMPLATE_SET set;
    const READ r = read_text_as_templates(edited, set);
    ASSERT_TRUE(r.ok) << "line " << r.line << ": " << r.error;
    EXPECT_EQ("0, 9", slot_list(set));
    EXPECT_EQ(10.0f, set.reference[9][14][9]);
    EXPECT_EQ(-3.0f, set.reference[0][7][2]);

    // A successful read replaces the whole set: slot 5 was in use before and is not afterwards,
    // although the file says nothing of it.
    TEMPLATE_SET none;
    none.in_use[5] = 1;
    ASSERT_TRUE(read_text_as_templates(header, none).ok);
    EXPECT_EQ("none", slot_list(none));
}

// One faulty text, with the line and the exact message the reader must report for it.
struct DAMAGED {
    const char* what;
    std::string text;
    long line;
    std::string error;
};

TEST(TemplatesFile, RefusesADamagedFileAtTheLineAtFault) {
    const std::string good = header + slot_block(3);  // rows on lines 3 to 17
    const std::string half_row = header + slot_block(3, 4) + "1 2 3";
    // The length is given because the text holds zero bytes, at which the constructor from a plain
    // C string would stop.
    const std::string wav("RIFF\x24\x08\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x40\x1f\0\0", 28);
    const DAMAGED cases[] = {
        {"ends inside a slot", header + slot_block(3, 12), 15,
         "the file ends inside slot 3 (12 of 15 rows)"},
        {"ends after the slot line", header + "# slot 5\n", 3,
         "the file ends inside slot 5 (0 of 15 rows)"},
        {"ends inside a row", half_row, 7, "3 numbers, 10 expected"},
        {"a number with two points", header + slot_block(3, 4) + "1 2 1.2.3 4 5 6 7 8 9 10\n", 7,
         "'1.2.3' is not a number"},
        {"an exponent without digits", header + slot_block(3, 1, "1e 2 3 4 5 6 7 8 9 10"), 3,
         "'1e' is not a number"},
        {"a number too large for a float", header + slot_block(3, 1, "1 2 3 4 5 6 7 8 9 1e39"), 3,
         "'1e39' is out of the range of a float"},
        {"not a number", header + slot_block(3, 2) + "1 2 3 nan 5 6 7 8 9 10\n", 5,
         "'nan' is not a finite number"},
        {"a negative not a number", header + slot_block(3, 1, "1 2 3 4 5 6 7 8 9 -nan"), 3,
         "'-nan' is not a finite number"},
        {"an infinity", header + slot_block(3, 1, "inf 2 3 4 5 6 7 8 9 10"), 3,
         "'inf' is not a finite number"},
        {"a negative infinity", header + slot_block(3, 1, "1 2 -infinity 4 5 6 7 8 9 10"), 3,
         "'-infinity' is not a finite number"},
        {"a comma for a point", header + slot_block(3, 1, "1,5 2 3 4 5 6 7 8 9 10"), 3,
         "'1,5' is not a number"},
        {"a row too short", header + slot_block(3, 4) + "1 2 3 4 5 6 7 8 9\n", 7,
         "9 numbers, 10 expected"},
        {"a row too long", header + slot_block(3, 4) + "1 2 3 4 5 6 7 8 9 10 11\n", 7,
         "11 numbers, 10 expected"},
        {"a row of one number", header + slot_block(3, 1, "7"), 3, "1 number, 10 expected"},
        {"slot 10", header + slot_block(10), 2, "slot 10 is out of range (0 to 9)"},
        {"slot -1", header + slot_block(-1), 2, "slot -1 is out of range (0 to 9)"},
        {"a slot that is no number", header + "# slot x\n", 2, "'x' is not a slot number"},
        {"a slot twice", good + slot_block(6) + slot_block(3), 34, "slot 3 appears twice"},
        {"a slot ends early", header + slot_block(3, 14) + slot_block(4), 17,
         "slot 3 ends after 14 of 15 rows"},
        {"a sixteenth row", header + slot_block(3, 16), 18, "slot 3 has more than 15 rows"},
        {"rows before any slot", header + "1 2 3 4 5 6 7 8 9 10\n", 2,
         "numbers before the first \"# slot N\" line"},
        {"another comment", good + "# trained on Monday\n", 18,
         "'# trained on Monday' is no \"# slot N\" line"},
        {"a later version", "# tamrin templates 2\n" + slot_block(3), 1,
         "version '2' of the templates file is not known (this program reads 1)"},
        {"a WAV file", wav, 1, "not a templates file"},
        {"an Octave text file",
         "# Created by Octave 7.3.0\n# name: x\n# type: matrix\n# rows: 1\n# columns: 1\n 1\n", 1,
         "not a templates file"},
        {"an empty file", "", 1, "not a templates file"},
        {"the header after a blank line", "\n" + good, 1, "not a templates file"},
        {"a line too long", good + std::string(5000, '1') + "\n", 18,
         "line too long (over 1000 characters)"},
        {"a first line too long", std::string(5000, '#'), 1, "not a templates file"},
    };
    for (const DAMAGED& c : cases) {
        TEMPLATE_SET set;
        set.in_use[8] = 1;  // a failed read leaves the set as it was
        const READ r = read_text_as_templates(c.text, set);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(c.line, r.line) << c.what;
        EXPECT_EQ(c.error, r.error) << c.what;
        EXPECT_EQ("8", slot_list(set)) << c.what;
    }
}

// A stream of the prefix, then of '7' without end; served counts the bytes taken from it.
struct ENDLESS {
    std::string prefix;
    std::size_t served = 0;
};

// The read callback for fopencookie. It fills the whole buffer each time and never returns 0, so
// the stream has no end of file and only a bound in the reader can stop it.
ssize_t endless_read(void* cookie, char* buffer, std::size_t size) {
    auto& e = *static_cast<ENDLESS*>(cookie);
    for (std::size_t k = 0; k < size; ++k, ++e.served)
        buffer[k] = e.served < e.prefix.size() ? e.prefix[e.served] : '7';
    return static_cast<ssize_t>(size);
}

TEST(TemplatesFile, ALineWithoutEndIsRefusedAfterItsBound) {
    ENDLESS endless{header + "# slot 1\n"};
    // The four members are read, write, seek and close. With no close callback, fclose leaves the
    // cookie alone; it is a local that outlives the stream.
    std::FILE* in = fopencookie(&endless, "r", {endless_read, nullptr, nullptr, nullptr});
    ASSERT_NE(nullptr, in);
    TEMPLATE_SET set;
    long line = 0;
    std::string error;
    EXPECT_FALSE(read_templates(in, set, line, error));
    std::fclose(in);
    EXPECT_EQ(3, line);
    EXPECT_EQ("line too long (over 1000 characters)", error);
    // The limit is far above 1000 because stdio fetches whole buffers ahead of what the reader has
    // used.
    EXPECT_LT(endless.served, 64u * 1024u);
}

// The load puts the quoted path and the line number in front of the reader's own message.
TEST(TemplatesFile, LoadNamesTheFileAndTheLine) {
    TempDir dir;
    const std::string name = dir.file("t.txt");
    write_text(name, header + slot_block(2, 4) + "1 2 3 4 5 6 7 8 9\n");
    TEMPLATE_SET set;
    std::string error;
    EXPECT_FALSE(load_templates(name, set, error));
    EXPECT_EQ("'" + name + "', line 7: 9 numbers, 10 expected", error);

    // A link is followed to the file it names.
    write_text(name, header + slot_block(2) + slot_block(5));
    ASSERT_EQ(0, ::symlink(name.c_str(), dir.file("link").c_str()));
    ASSERT_TRUE(load_templates(dir.file("link"), set, error)) << error;
    EXPECT_EQ("2, 5", slot_list(set));
}

TEST(TemplatesFile, LoadRefusesAllButARegularFileWithoutOpeningIt) {
    TempDir dir;
    ASSERT_EQ(0, ::mkfifo(dir.file("fifo").c_str(), 0644));  // opened to read, it would hang
    ASSERT_EQ(0, ::mkdir(dir.file("folder").c_str(), 0755));
    // A relative target is resolved from the folder of the link, so this names the FIFO made
    // above.
    ASSERT_EQ(0, ::symlink("fifo", dir.file("link-to-fifo").c_str()));
    ASSERT_EQ(0, ::symlink("nothing", dir.file("dangling").c_str()));
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"fifo", "not a regular file"},           {"folder", "not a regular file"},
        {"link-to-fifo", "not a regular file"},   {"dangling", "No such file or directory"},
        {"missing", "No such file or directory"},
    };
    for (const auto& c : cases) {
        TEMPLATE_SET set;
        std::string error;
        EXPECT_FALSE(load_templates(dir.file(c.name), set, error)) << c.name;
        // No line number stands in these messages, since the refusal comes before any line is
        // read.
        EXPECT_EQ("'" + dir.file(c.name) + "': " + c.error, error) << c.name;
    }
    // The refused FIFO must still be there afterwards.
    EXPECT_EQ(0, ::access(dir.file("fifo").c_str(), F_OK));
}

TEST(TemplatesFile, SaveReplacesTheFileOrKeepsItWhole) {
    TempDir dir;
    const std::string name = dir.file("t.txt");
    const TEMPLATE_SET set = awkward_set();
    std::string error;
    write_text(name, "old");
    ASSERT_TRUE(save_templates(name, set, error)) << error;
    // The saved file must equal, byte for byte, what the writer gives in memory, with nothing left
    // of the old text.
    EXPECT_EQ(written(set), read_text(name));
    TEMPLATE_SET back;
    ASSERT_TRUE(load_templates(name, back, error)) << error;
    expect_same_sets(set, back);

    // A folder of that name is refused and stays; nothing is left beside it.
    ASSERT_EQ(0, ::mkdir(dir.file("folder").c_str(), 0755));
    EXPECT_FALSE(save_templates(dir.file("folder"), set, error));
    EXPECT_FALSE(error.empty());
    // rmdir removes only an empty folder, so its success also shows that the failed save put
    // nothing inside.
    EXPECT_EQ(0, ::rmdir(dir.file("folder").c_str()));
    EXPECT_EQ(0, ::unlink(name.c_str()));
    // With the folder and the saved file gone, anything still here would be a leftover of one of
    // the saves.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Octave's load reads the file as one (15 x slots) x 10 matrix of the same floats, row by row:
// it skips the '#' lines and reads "nan", "inf" and "-inf".
TEST(TemplatesFile, OctaveLoadsTheRowsAsTheFloats) {
    if (std::system("command -v octave >/dev/null 2>&1") != 0) {
        // A missing Octave fails the test where CI is set, so that the check cannot drop out there
        // unnoticed; elsewhere it is skipped.
        if (std::getenv("CI") != nullptr) FAIL() << "octave is missing";
        GTEST_SKIP() << "octave is missing";
    }
    TempDir dir;
    const TEMPLATE_SET set = awkward_set();
    std::string error;
    ASSERT_TRUE(save_templates(dir.file("t.txt"), set, error)) << error;
    // The script writes the matrix size, then the bits of each value as eight hex digits. Octave's
    // (:) runs down the columns, so the matrix is transposed first to get the numbers row by row,
    // as they stand in the file.
    const std::string script = "x = load('" + dir.file("t.txt") + "'); f = fopen('" +
                               dir.file("bits") +
                               "', 'w'); fprintf(f, '%d %d\\n', size(x)); "
                               "fprintf(f, '%08x\\n', typecast(single(x')(:), 'uint32')); "
                               "fclose(f);";
    write_text(dir.file("load.m"), script);
    const std::string command = "octave --no-gui --no-window-system --quiet --norc " +
                                dir.file("load.m") + " >/dev/null 2>" + dir.file("err");
    // Octave's error output went to a file, which is shown if the command fails.
    ASSERT_EQ(0, std::system(command.c_str())) << read_text(dir.file("err"));

    std::istringstream bits(read_text(dir.file("bits")));
    long height = 0, width = 0;
    bits >> height >> width;
    // Nine slots of 15 rows make 135, as slot 4 is not in the file.
    EXPECT_EQ(15 * 9, height);
    EXPECT_EQ(10, width);
    for (int k = 0; k < 10; ++k) {
        // An unused slot has no rows in the file, so it must take no words from the stream, or all
        // later values would be compared with the wrong ones.
        if (set.in_use[k] == 0) continue;
        for (const auto& row : set.reference[k])
            for (const float value : row) {
                std::string hex;
                ASSERT_TRUE(bits >> hex);
                // Turns the hex digits back into the float with those bits: 3f800000 gives 1.
                const float read =
                    std::bit_cast<float>(static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16)));
                EXPECT_TRUE(std::isnan(value) ? std::isnan(read) : same_float(value, read))
                    << "slot " << k << ": wrote " << value << ", Octave read " << read;
            }
    }
}

}  // namespace
