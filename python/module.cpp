/*
 * Checks and converts what Python passes in, and builds the _voicelib module from the bind
 * functions. samples_of, floats_of and flags_of take one path: as_array yields a numpy array, the
 * kind of its dtype is tested, then its shape, and the values are copied out. Data of the wrong
 * kind raises TypeError; a wrong shape or an out-of-range value raises ValueError. checked applies
 * a range to a single integer.
 */
#include <pybind11/pybind11.h>

#include <algorithm>
#include <string>

#include "bindings.h"
#include "voicelib/features.h"

namespace voicelib_python {

namespace {

std::string dtype_name(const py::array& a) {
    return py::str(a.dtype()).cast<std::string>();
}

}  // namespace

// obj as numpy converts it: an array as it is, anything else through numpy.asarray.
py::array as_array(const py::handle& obj) {
    // An existing array is borrowed, not copied; the new reference keeps it alive while the caller
    // reads it.
    if (py::isinstance<py::array>(obj)) return py::reinterpret_borrow<py::array>(obj);
    try {
        return py::module_::import("numpy").attr("asarray")(obj).cast<py::array>();
    } catch (py::error_already_set&) {
        throw py::type_error("not an array: " +
                             py::str(py::type::of(obj).attr("__name__")).cast<std::string>());
    }
}

// The kind of an array's dtype: 'b' bool, 'i' signed, 'u' unsigned, 'f' float, 'c' complex...
char kind_of(const py::array& a) {
    return a.dtype().attr("kind").cast<std::string>()[0];
}

std::vector<std::int8_t> samples_of(const py::handle& array, const char* what) {
    const py::array a = as_array(array);
    const char kind = kind_of(a);
    // Bools have kind 'b' and are refused here like floats, even though 0 and 1 would fit in int8.
    if (!a.dtype().is(py::dtype::of<std::int8_t>()) && kind != 'i' && kind != 'u') {
        throw py::type_error(std::string(what) + " must be int8 samples, not " + dtype_name(a));
    }
    if (a.ndim() != 1) {
        throw py::value_error(std::string(what) + " must be one-dimensional, not of " +
                              std::to_string(a.ndim()) + " dimensions");
    }
    const auto n = static_cast<std::size_t>(a.size());
    if (n == 0) throw py::value_error(std::string(what) + " holds no sample");
    if (n > max_samples) {
        throw py::value_error(std::string(what) + " holds " + std::to_string(n) +
                              " samples; at most " + std::to_string(max_samples) + " are taken");
    }
    if (!a.dtype().is(py::dtype::of<std::int8_t>())) {
        // Integers of another width: taken when every one fits in int8, as none is then lost.
        const auto wide =
            py::array_t<long long, py::array::c_style | py::array::forcecast>::ensure(a);
        // A uint64 past the long long range wraps when wide is made: 18446744073709551615 arrives
        // there as -1, which the test from -128 to 127 would accept. Hence the separate look at
        // unsigned values.
        if (kind == 'u') {
            const auto top = py::array_t<unsigned long long, py::array::forcecast>::ensure(a);
            for (py::ssize_t i = 0; i < top.size(); ++i)
                if (top.data()[i] > 127) {
                    throw py::value_error(std::string(what) + " must be from -128 to 127, not " +
                                          std::to_string(top.data()[i]));
                }
        }
        std::vector<std::int8_t> out(n);
        for (std::size_t i = 0; i < n; ++i) {
            const long long v = wide.data()[i];
            // Nothing is clipped or wrapped: a single 200 among the samples refuses the whole
            // array.
            if (v < -128 || v > 127) {
                throw py::value_error(std::string(what) + " must be from -128 to 127, not " +
                                      std::to_string(v));
            }
            out[i] = static_cast<std::int8_t>(v);
        }
        return out;
    }
    // c_style makes the data contiguous, so a view such as x[::2] or x[::-1] is copied in its own
    // order and not in that of the memory behind it.
    const auto c = py::array_t<std::int8_t, py::array::c_style | py::array::forcecast>::ensure(a);
    return std::vector<std::int8_t>(c.data(), c.data() + n);
}

void floats_of(const py::handle& array, const std::vector<py::ssize_t>& shape, float* out,
               const char* what) {
    std::string want = "(";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // The comma goes before each length but the first, so {15, 10} gives (15, 10), as numpy
        // shows a shape.
        want += (i ? ", " : "") + std::to_string(shape[i]);
    }
    want += ")";
    const py::array a = as_array(array);
    const char kind = kind_of(a);
    if (kind != 'f' && kind != 'i' && kind != 'u') {
        throw py::type_error(std::string(what) + " must be real numbers, not " + dtype_name(a));
    }
    bool same = a.ndim() == static_cast<py::ssize_t>(shape.size());
    // The loop ends as soon as same is false, so a.shape(i) is not asked for a dimension the array
    // lacks.
    for (std::size_t i = 0; same && i < shape.size(); ++i) same = a.shape(i) == shape[i];
    if (!same) throw py::value_error(std::string(what) + " must be of shape " + want);
    // forcecast turns float64 and integers into float32, with rounding where needed. out must have
    // room for the product of the shape's lengths.
    const auto c = py::array_t<float, py::array::c_style | py::array::forcecast>::ensure(a);
    std::copy(c.data(), c.data() + c.size(), out);
}

void flags_of(const py::handle& array, std::uint8_t* out, const char* what) {
    const py::array a = as_array(array);
    const char kind = kind_of(a);
    if (kind != 'b' && kind != 'i' && kind != 'u') {
        throw py::type_error(std::string(what) + " must be 10 flags (bool, or 0 and 1), not " +
                             dtype_name(a));
    }
    if (a.ndim() != 1 || a.size() != template_slots) {
        throw py::value_error(std::string(what) + " must hold 10 flags, one for each slot");
    }
    const auto v = py::array_t<long long, py::array::forcecast>::ensure(a);
    for (int k = 0; k < template_slots; ++k) {
        const long long flag = v.data()[k];
        // A 2 is refused and not taken as true. Flags before it are already in out by then, so out
        // must not be used after the exception.
        if (flag != 0 && flag != 1) {
            throw py::value_error(std::string(what) + " must be flags, 0 or 1, not " +
                                  std::to_string(flag));
        }
        out[k] = static_cast<std::uint8_t>(flag);
    }
}

long long checked(const INTEGER& value, long long lo, long long hi, const char* what) {
    int overflow = 0;
    // For an int too large for long long the call sets overflow and returns -1 without raising. -1
    // can lie within lo .. hi, so overflow has to be tested as well.
    const long long number = PyLong_AsLongLongAndOverflow(value.number.ptr(), &overflow);
    if (overflow != 0 || number < lo || number > hi) {
        throw py::value_error(std::string(what) + " must be from " + std::to_string(lo) + " to " +
                              std::to_string(hi) + ", not " +
                              py::str(value.number).cast<std::string>());
    }
    return number;
}

}  // namespace voicelib_python

PYBIND11_MODULE(_voicelib, m) {
    m.doc() =
        "The workbench's speech routines: features, recognition, the end-point rule, the sample "
        "edits, VOC and templates files and the card's rate rules, with the programs' own "
        "arithmetic.";
    m.attr("__version__") = VOICE_VERSION;
    // Each call adds to the same module object, so names must differ between the families:
    // pybind11 would take a repeated function name as an overload.
    voicelib_python::bind_features(m);
    voicelib_python::bind_endpoint(m);
    voicelib_python::bind_edits(m);
    voicelib_python::bind_files(m);
    voicelib_python::bind_rates(m);
    voicelib_python::bind_programs(m);
}
