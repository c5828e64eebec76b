// VOC files and templates files.
#include <string>

#include "bindings.h"
#include "voicelib/sample_rate.h"
#include "voicelib/templates_file.h"
#include "voicelib/vocfile.h"

namespace voicelib_python {

namespace {

// The programs' lines of a refused file, joined by blanks.
std::string one_line(const std::string& lines) {
    std::string m;
    // Turns each newline into a blank; the blanks left at the end then go. Two lines that each end
    // in a newline become one text with a single blank between them.
    for (char c : lines) m += c == '\n' ? ' ' : c;
    while (!m.empty() && m.back() == ' ') m.pop_back();
    return m;
}

py::tuple read_voc(const std::string& path) {
    const voicelib::VocSound sound = voicelib::read_voc(path);
    // An empty sample vector marks failure. Without lines there is no reason to pass on, so a
    // general message is used; otherwise the lines are the reason.
    if (sound.samples.empty()) {
        if (sound.lines.empty()) throw py::value_error("'" + path + "' cannot be read");
        throw py::value_error("'" + path + "': " + one_line(sound.lines));
    }
    const auto length = static_cast<py::ssize_t>(sound.samples.size());
    // A rate of 0 is not passed on: starting_rate, also the default of write_voc, takes its place.
    return py::make_tuple(array_of(sound.samples.data(), {length}),
                          sound.rate != 0 ? sound.rate : starting_rate);
}

void write_voc(const std::string& path, const py::handle& samples, const INTEGER& rate) {
    // Samples and rate are both checked before the writer is called, so a refused argument leaves
    // the file at path untouched.
    const std::vector<std::int8_t> s = samples_of(samples);
    const auto r = static_cast<std::uint16_t>(checked(rate, 1, 65535, "rate"));
    if (!voicelib::write_voc(path, s, r))
        throw py::value_error("'" + path + "': " + voicelib::voc_saving_error);
}

py::tuple read_templates(const std::string& path) {
    TEMPLATE_SET set;
    std::string error;
    if (!load_templates(path, set, error)) throw py::value_error(error);
    // The flags become a numpy bool array, which Python can use directly as a mask over the first
    // axis of the templates.
    py::array_t<bool> trained(10);
    for (int k = 0; k < 10; ++k) trained.mutable_at(k) = set.in_use[k] != 0;
    return py::make_tuple(array_of(&set.reference[0][0][0], {10, 15, 10}), trained);
}

void write_templates(const std::string& path, const py::handle& templates,
                     const py::handle& trained) {
    // The set is filled and checked in full before save_templates runs, so a wrong shape or flag
    // raises before the file is touched.
    TEMPLATE_SET set;
    floats_of(templates, {10, 15, 10}, &set.reference[0][0][0], "templates");
    std::uint8_t flags[template_slots];
    flags_of(trained, flags, "trained");
    for (int k = 0; k < template_slots; ++k) set.in_use[k] = flags[k];
    std::string error;
    if (!save_templates(path, set, error)) throw py::value_error("'" + path + "': " + error);
}

}  // namespace

void bind_files(py::module_& m) {
    m.def("read_voc", &read_voc, py::arg("path"),
          "The sound of a VOC file as the programs load it: (int8 samples, at most 40000, "
          "rate in Hz). ValueError with the programs' message when it cannot be loaded.");
    // The default rate becomes a Python int when the module loads, then passes through INTEGER and
    // the range check like a rate the caller gives.
    m.def("write_voc", &write_voc, py::arg("path"), py::arg("samples"),
          py::arg("rate") = starting_rate,
          "Writes int8 samples as a VOC file of one sound-data block at the rate's time "
          "constant, as the programs save it.");
    m.def("read_templates", &read_templates, py::arg("path"),
          "A templates file (tamrin --templates): (float32 templates of shape (10, 15, 10), "
          "10 flags of the trained slots).");
    m.def("write_templates", &write_templates, py::arg("path"), py::arg("templates"),
          py::arg("trained"), "Writes a templates file of the trained slots.");
}

}  // namespace voicelib_python
