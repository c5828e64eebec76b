// The templates file: the trained templates kept from one run to the next.
//
// Plain text that a person and Octave read ("load FILE" gives the rows as one matrix, since
// Octave skips the lines that begin with '#'):
//
//   # tamrin templates 1
//   # slot 3
//   <15 lines of 10 numbers, one frame a line, separated by spaces>
//   # slot 7
//   ...
//
// The first line names the format and its version. Each trained slot follows in ascending order:
// a line "# slot N" (N from 0 to 9), then its 15 rows of 10 numbers. Each number is written in
// the shortest form that reads back as the same float, bit for bit. A NaN or an infinity is
// refused when read: such a template is at no finite distance from any matrix and could never be
// chosen, so a slot holding one is not written. Lines end in "\n"; a "\r" before it, blank lines,
// blanks around the numbers and slots in any order are allowed, a slot twice is not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "voicelib/features.h"
#include "voicelib/methods.h"

// The header line, without its newline.
inline constexpr const char* templates_header = "# tamrin templates 1";

// The longest line a reader takes, without its newline; a longer one is refused ("line too
// long") without being read to its end.
inline constexpr std::size_t max_line_chars = 1000;

// Writes the trained slots of set to out; false when a write fails. A slot whose matrix holds a
// number that is not finite is left out (a read would refuse the whole file for it): see
// not_finite.
bool write_templates(std::FILE* out, const TEMPLATE_SET& set);

// The first number of slot's matrix that is not finite, as the file would hold it ("inf",
// "-inf", "nan"); empty when every number is finite. A degenerate sound (a pure generated tone,
// whose predictor the rounding makes unstable) can give such a matrix.
std::string not_finite(const TEMPLATE_SET& set, int slot);

// Reads a templates file from in. On success set holds exactly the slots the file has. On a
// fault, false: line is the number of the line at fault (1 for the first; the line after the
// last for a file that ends too soon) and error says what is wrong with it ("not a templates
// file", "slot 12 is out of range (0 to 9)", "9 numbers, 10 expected", "'1.2.3' is not a
// number", "'nan' is not a finite number", "the file ends inside slot 3 (12 of 15 rows)", "slot 3
// appears twice").
bool read_templates(std::FILE* in, TEMPLATE_SET& set, long& line, std::string& error);

// Loads the file at path. false when it cannot be read or is not such a file, with a reason
// that names the file and the line: "'t.txt', line 7: 9 numbers, 10 expected". The file is
// only read (a folder, FIFO or device is refused without being opened for reading).
bool load_templates(const std::string& path, TEMPLATE_SET& set, std::string& error);

// Saves set at path through a temporary file and a rename (platform::replace_file): a failure
// leaves the old file as it was, and error says why ("Permission denied"; the path is not in it).
bool save_templates(const std::string& path, const TEMPLATE_SET& set, std::string& error);

// The slots of set, as a list for messages: "0, 3, 7" ("none" for an empty set).
std::string slot_list(const TEMPLATE_SET& set);

// Version 2 holds what version 1 cannot: slot names, several takes a slot (each its own number
// of rows), the method and its settings and a rejection threshold:
//
//   # tamrin templates 2
//   # method dtw-frames
//   # cmn on
//   # reject 42.5
//   # endpoint floor
//   # slot 3 stop
//   # take 27
//   <27 lines of 10 numbers>
//   # take 15
//   ...
//
// "# cmn", "# reject" and "# endpoint" may be left out (off, no rejection, seed); a slot's name is
// the rest of its line (printable, no blanks at either end), and may be left out. Octave's "load"
// still reads the rows as one matrix.
inline constexpr const char* templates_header_2 = "# tamrin templates 2";

// Writes version 1 when the vocabulary fits it (fits_version_1), version 2 otherwise.
bool write_vocabulary(std::FILE* out, const voicelib::VOCABULARY& vocabulary);
// Reads either version (a version 1 file as vocabulary_of gives it); faults as read_templates.
bool read_vocabulary(std::FILE* in, voicelib::VOCABULARY& vocabulary, long& line,
                     std::string& error);
bool load_vocabulary(const std::string& path, voicelib::VOCABULARY& vocabulary, std::string& error);
bool save_vocabulary(const std::string& path, const voicelib::VOCABULARY& vocabulary,
                     std::string& error);
