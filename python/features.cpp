// The feature matrix of a sound and the recogniser's decision and distances.
#include "voicelib/features.h"
#include "bindings.h"

namespace voicelib_python {

namespace {

using Matrix = float[15][10];

// The address of row[0][0] stands for the whole matrix: array_of copies 150 floats from there, row
// after row, into a new array.
py::array_t<float> features(const py::handle& samples) {
    const voicelib::FeatureMatrix m = voicelib::features(samples_of(samples));
    return array_of(&m.row[0][0], {15, 10});
}

voicelib::FeatureMatrix matrix_of(const py::handle& matrix) {
    voicelib::FeatureMatrix m;
    // floats_of tests the shape before it writes, so exactly 150 floats reach m, or an exception
    // leaves before m is returned.
    floats_of(matrix, {15, 10}, &m.row[0][0], "matrix");
    return m;
}

// Joins two Python arguments into one set: 1500 floats for ten matrices of 15 x 10, and one flag
// for each slot. The flags are all checked in a local array before the first is stored in in_use.
TEMPLATE_SET templates_of(const py::handle& templates, const py::handle& trained) {
    TEMPLATE_SET t;
    floats_of(templates, {10, 15, 10}, &t.reference[0][0][0], "templates");
    std::uint8_t flags[template_slots];
    flags_of(trained, flags, "trained");
    for (int k = 0; k < template_slots; ++k) t.in_use[k] = flags[k];
    return t;
}

}  // namespace

void bind_features(py::module_& m) {
    m.def("features", &features, py::arg("samples"),
          "The 15 x 10 feature matrix (float32) of a sound: int8 samples, 1 to 65535 of them; "
          "a sound shorter than 314 samples is analysed as if silence followed it.");
    m.def(
        "distortion",
        [](const py::handle& f1, const py::handle& f2) {
            // a and b start uninitialised. floats_of fills all 150 elements of each or throws, so
            // distortion reads no unset value.
            Matrix a, b;
            floats_of(f1, {15, 10}, &a[0][0], "f1");
            floats_of(f2, {15, 10}, &b[0][0], "f2");
            return distortion(a, b);
        },
        py::arg("f1"), py::arg("f2"),
        "The squared Euclidean distance of two 15 x 10 float32 matrices, summed in float32.");
    m.def(
        "distances",
        [](const py::handle& matrix, const py::handle& templates, const py::handle& trained) {
            const voicelib::FeatureMatrix test = matrix_of(matrix);
            // distances and recognize both go through voicelib::decide, one keeping its distances
            // and the other its slot, so for the same arguments the two answers belong together.
            const voicelib::Decision d = voicelib::decide(test, templates_of(templates, trained));
            return array_of(d.distance, {10});
        },
        py::arg("matrix"), py::arg("templates"), py::arg("trained"),
        "The distance of a feature matrix to each of the 10 templates (float32; NaN for an "
        "untrained slot).");
    m.def(
        "recognize",
        [](const py::handle& matrix, const py::handle& templates, const py::handle& trained) {
            const voicelib::FeatureMatrix test = matrix_of(matrix);
            return voicelib::decide(test, templates_of(templates, trained)).slot;
        },
        py::arg("matrix"), py::arg("templates"), py::arg("trained"),
        "The recogniser's decision: the trained template nearest to the matrix, 0 to 9, the "
        "lowest number winning ties, or 10 when none is nearer than 100000.0.");
}

}  // namespace voicelib_python
