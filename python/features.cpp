// The feature matrix of a sound and the recogniser's decision and distances.
#include <cmath>
#include <cstring>
#include <limits>

#include "bindings.h"
#include "voicelib/features.h"

namespace voicelib_python {

namespace {

using Matrix = float[15][10];

// The matrix is one contiguous block of 150 floats in row order, which is why a pointer to its
// first element is enough for array_of.
py::array_t<float> features(const py::handle& samples) {
    const std::vector<std::int8_t> s = samples_of(samples);
    Matrix m;
    signal_feature(s.data(), static_cast<std::uint16_t>(s.size()), m);
    return array_of(&m[0][0], {15, 10});
}

// Ten slots of 15 x 10 floats, laid out as the global reference expects, so that decide can point
// it straight at store.
struct Templates {
    float store[10][15][10] = {};
    std::uint8_t trained[10] = {};
};

Templates templates_of(const py::handle& templates, const py::handle& trained) {
    Templates t;
    floats_of(templates, {10, 15, 10}, &t.store[0][0][0], "templates");
    // The conversion below would also accept a plain list, so this test is what turns anything but
    // a numpy array into a TypeError.
    if (!py::isinstance<py::array>(trained)) {
        throw py::type_error("trained must be a numpy array of 10 flags");
    }
    // ensure gives an empty handle instead of throwing when the conversion fails, so flags must be
    // tested before its shape is read.
    const auto flags = py::array_t<bool, py::array::forcecast>::ensure(trained);
    if (!flags || flags.ndim() != 1 || flags.size() != 10) {
        throw py::value_error("trained must hold 10 flags, one for each slot");
    }
    // Any nonzero number counts as trained: forcecast has made it a bool, so a 2 in the array is
    // stored as 1.
    for (int k = 0; k < 10; ++k) t.trained[k] = flags.at(k) ? 1 : 0;
    return t;
}

// Runs recognize() on the given matrix and templates; the program's own store is put back.
std::int16_t decide(const Matrix& test, Templates& t) {
    // recognize() takes its input from globals, so they are saved, replaced and put back around
    // the call. The interpreter lock is not released here; releasing it would let two Python calls
    // mix their templates.
    float(*const kept_reference)[15][10] = reference;
    std::uint8_t kept_in_use[10];
    Matrix kept_feature;
    std::memcpy(kept_in_use, in_use, sizeof kept_in_use);
    std::memcpy(kept_feature, feature, sizeof kept_feature);
    // Only the pointer is exchanged, not the 1500 floats, so t must live until reference is
    // restored; in_use and feature are arrays and have to be copied.
    reference = t.store;
    std::memcpy(in_use, t.trained, sizeof in_use);
    std::memcpy(feature, test, sizeof feature);
    const std::int16_t decision = recognize();
    reference = kept_reference;
    std::memcpy(in_use, kept_in_use, sizeof in_use);
    std::memcpy(feature, kept_feature, sizeof feature);
    return decision;
}

}  // namespace

void bind_features(py::module_& m) {
    m.def("features", &features, py::arg("samples"),
          "The 15 x 10 feature matrix (float32) of a sound: int8 samples, 1 to 65535 of them; "
          "a sound shorter than 314 samples is analysed as if silence followed it.");
    m.def(
        "distortion",
        [](const py::handle& f1, const py::handle& f2) {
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
            Matrix test;
            floats_of(matrix, {15, 10}, &test[0][0], "matrix");
            const Templates t = templates_of(templates, trained);
            float d[10];
            for (int k = 0; k < 10; ++k) {
                // The flag alone decides: an untrained slot gives NaN whatever numbers its
                // template holds, so it cannot pass for a distance of 0.
                d[k] = t.trained[k] ? distortion(t.store[k], test)
                                    : std::numeric_limits<float>::quiet_NaN();
            }
            return array_of(d, {10});
        },
        py::arg("matrix"), py::arg("templates"), py::arg("trained"),
        "The distance of a feature matrix to each of the 10 templates (float32; NaN for an "
        "untrained slot).");
    m.def(
        "recognize",
        [](const py::handle& matrix, const py::handle& templates, const py::handle& trained) {
            Matrix test;
            floats_of(matrix, {15, 10}, &test[0][0], "matrix");
            // Not const, unlike in distances, because decide lends the store to a global pointer
            // to non-const floats.
            Templates t = templates_of(templates, trained);
            return decide(test, t);
        },
        py::arg("matrix"), py::arg("templates"), py::arg("trained"),
        "The recogniser's decision: the trained template nearest to the matrix, 0 to 9, the "
        "lowest number winning ties, or 10 when none is nearer than 100000.0.");
}

}  // namespace voicelib_python
