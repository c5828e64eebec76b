/*
 * Turns samples into feature prints, measures how far two prints lie apart, and picks the
 * vocabulary slot whose takes lie nearest. print makes the frames the method asks for and
 * normalises them if cmn is set; distance then compares two prints frame by frame or through warp,
 * as the method's table row says. decide reduces each slot to its nearest take, hands those
 * distances to the decision rule of features.h and applies the rejection threshold last. Take and
 * reference prints must come from the same settings for their distance to mean anything. The
 * remaining functions convert between a vocabulary and a TEMPLATE_SET.
 */
#include "voicelib/methods.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace voicelib {

namespace {

// The methods: one row each, its name, the print it makes and the distance it measures.
struct METHOD_ROW {
    Method method;
    const char* name;
    bool every_frame;  // its print: a frame every frames_step samples (else the 15 spread ones)
    bool warped;       // its distance: the warp (else the frame-by-frame distortion)
};
// The order here is the order of all_methods, and the first row is the fallback of row_of. A new
// Method needs a row, or it is treated as seed and no name parses to it.
constexpr METHOD_ROW method_table[] = {
    {Method::seed, "seed", false, false},
    {Method::dtw, "dtw", false, true},
    {Method::dtw_frames, "dtw-frames", true, true},
};

const METHOD_ROW& row_of(Method method) {
    for (const METHOD_ROW& row : method_table)
        if (row.method == method) return row;
    return method_table[0];
}

}  // namespace

const char* method_name(Method method) {
    return row_of(method).name;
}

std::vector<Method> all_methods() {
    std::vector<Method> all;
    for (const METHOD_ROW& row : method_table) all.push_back(row.method);
    return all;
}

// The match is exact, including case; on an unknown name method keeps its old value.
bool parse_method(std::string_view name, Method& method) {
    for (const METHOD_ROW& row : method_table) {
        if (name == row.name) {
            method = row.method;
            return true;
        }
    }
    return false;
}

void normalise_means(Print& print) {
    const int frames = print.frames();
    // A print without frames has no mean, and the division below would be by zero.
    if (frames == 0) return;
    for (int c = 0; c < feature_order; ++c) {
        double sum = 0;
        for (int f = 0; f < frames; ++f) sum += print.values[f * feature_order + c];
        const double mean = sum / frames;
        for (int f = 0; f < frames; ++f) {
            float& v = print.values[f * feature_order + c];
            v = static_cast<float>(v - mean);
        }
    }
}

Print print_of(const FeatureMatrix& matrix, bool cmn) {
    Print p;
    p.values.assign(&matrix.row[0][0], &matrix.row[0][0] + frame_count * feature_order);
    if (cmn) normalise_means(p);
    return p;
}

namespace {

// One frame every frames_step samples: (length - 300) / frames_step + 1 of them.
Print frames_print(std::span<const std::int8_t> samples) {
    // The cap keeps every frame start within 16 bits: 65535 samples give 65235 / 80 + 1 = 816
    // frames, the last starting at 815 x 80 = 65200 and ending at 65499.
    const std::size_t length = std::min<std::size_t>(samples.size(), 0xFFFF);
    std::int8_t padded[300] = {};
    const std::int8_t* s = samples.data();
    std::size_t n = length;
    if (n < 300) {
        if (n > 0) std::memcpy(padded, s, n);
        s = padded;
        n = 300;
    }
    // Only whole frames count, so get_feature never reads past n: 379 samples give one frame, 380
    // give two, the second covering samples 80 to 379.
    const std::size_t frames = (n - 300) / frames_step + 1;
    Print p;
    p.values.resize(frames * feature_order);
    float work[11][11];
    for (std::size_t f = 0; f < frames; ++f) {
        get_feature(s, static_cast<std::uint16_t>(f * frames_step), &p.values[f * feature_order],
                    work);
    }
    return p;
}

// The squared Euclidean distance of two rows, a float sum in column order.
float row_distance(const float* a, const float* b) {
    float sum = 0;
    for (int c = 0; c < feature_order; ++c) {
        const double d = static_cast<double>(a[c]) - static_cast<double>(b[c]);
        sum = static_cast<float>(sum + d * d);
    }
    return sum;
}

}  // namespace

Print print(std::span<const std::int8_t> samples, const MethodSettings& settings) {
    // print_of is called without cmn, so that the means are subtracted once, below, for both kinds
    // of print.
    Print p =
        settings.method == Method::dtw_frames ? frames_print(samples) : print_of(features(samples));
    if (settings.cmn) normalise_means(p);
    return p;
}

namespace {

// The local distances of take row `row` to every reference row, into d[0 .. m - 1]: each the
// float sum in column order of row_distance, formed for all j at once (column after column over
// the reference's coefficients laid out column by column, `columns_of`), which the compiler
// can vectorise.
void local_row(const float* row, const float* columns_of, int m, float* d) {
    // For any one j the terms are still added in column order and rounded to float each time, as
    // in row_distance. Keep the two in step, or warp could return a different distance with the
    // path than without it.
    for (int j = 0; j < m; ++j) d[j] = 0;
    for (int c = 0; c < feature_order; ++c) {
        const double x = row[c];
        const float* column = columns_of + static_cast<std::size_t>(c) * m;
        for (int j = 0; j < m; ++j) {
            const double diff = x - static_cast<double>(column[j]);
            d[j] = static_cast<float>(d[j] + diff * diff);
        }
    }
}

// g(N-1, M-1) alone, a row at a time: two rows of g, the local distances formed a row at a time
// (the same values, the same order of the sums as the full matrices).
double corner_cost(const Print& take, const Print& reference) {
    const int n = take.frames(), m = reference.frames();
    constexpr int on_stack = 64;
    double stack_rows[2][on_stack] = {};
    float stack_local[on_stack] = {};
    float stack_columns[feature_order * on_stack] = {};
    std::vector<double> heap_rows;
    std::vector<float> heap_local, heap_columns;
    double* previous = stack_rows[0];
    double* current = stack_rows[1];
    float* d = stack_local;
    float* columns_of = stack_columns;
    if (m > on_stack) {
        heap_rows.resize(2 * static_cast<std::size_t>(m));
        heap_local.resize(static_cast<std::size_t>(m));
        heap_columns.resize(static_cast<std::size_t>(m) * feature_order);
        previous = heap_rows.data();
        current = heap_rows.data() + m;
        d = heap_local.data();
        columns_of = heap_columns.data();
    }
    for (int j = 0; j < m; ++j)
        for (int c = 0; c < feature_order; ++c)
            columns_of[static_cast<std::size_t>(c) * m + j] = reference.row(j)[c];
    for (int i = 0; i < n; ++i) {
        local_row(take.row(i), columns_of, m, d);
        // The first row can only be entered from the left, and the first column of later rows only
        // from above. The previous row holds nothing meaningful while i is 0.
        if (i == 0) {
            current[0] = 2.0 * d[0];
            for (int j = 1; j < m; ++j) current[j] = current[j - 1] + d[j];
        } else {
            current[0] = previous[0] + d[0];
            for (int j = 1; j < m; ++j) {
                // For example, with dj = 3, a diagonal neighbour of 4, an upper one of 5 and a
                // left one of 9, the candidates are 10, 8 and 12, and the cell gets 8.
                const double dj = d[j];
                current[j] = std::min(std::min(previous[j - 1] + 2 * dj, previous[j] + dj),
                                      current[j - 1] + dj);
            }
        }
        // After the swap previous is the row just filled, which is why the result is read from it
        // once the loop ends.
        std::swap(previous, current);
    }
    return previous[m - 1];
}

}  // namespace

Warp warp(const Print& take, const Print& reference, bool with_path) {
    Warp w;
    const int n = take.frames(), m = reference.frames();
    w.rows = n;
    w.columns = m;
    if (n == 0 || m == 0) {
        w.distance = NAN;
        return w;
    }
    if (!with_path) {
        // The cost is a double, so nothing is truncated. Two take frames at distances 4 and 1 from
        // a single reference frame cost 2 x 4 + 1 = 9, giving 9 x 15 / 3 = 45.
        w.distance = static_cast<float>(corner_cost(take, reference) * frame_count / (n + m));
        return w;
    }
    std::vector<float> local(static_cast<std::size_t>(n) * m);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) local[i * m + j] = row_distance(take.row(i), reference.row(j));
    }
    std::vector<double> g(static_cast<std::size_t>(n) * m);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < m; ++j) {
            const double d = local[i * m + j];
            if (i == 0 && j == 0) {
                g[0] = 2 * d;
                continue;
            }
            // Starting from infinity lets edge cells consider just the neighbours that exist; (0,
            // 0), which has none, was dealt with above.
            double best = INFINITY;
            if (i > 0 && j > 0) best = g[(i - 1) * m + j - 1] + 2 * d;
            if (i > 0) best = std::min(best, g[(i - 1) * m + j] + d);
            if (j > 0) best = std::min(best, g[i * m + j - 1] + d);
            g[i * m + j] = best;
        }
    }
    w.distance = static_cast<float>(g[static_cast<std::size_t>(n) * m - 1] * frame_count / (n + m));
    // Back from the corner: the step that gave each cell its cost, the diagonal first.
    int i = n - 1, j = m - 1;
    w.path.emplace_back(i, j);
    while (i > 0 || j > 0) {
        const double here = g[i * m + j], d = local[i * m + j];
        // The exact comparison of doubles works because each candidate is formed again from the
        // same stored values by the same expression as in the forward pass. Change both together.
        // The order of the tests decides which step is kept when costs tie.
        if (i > 0 && j > 0 && g[(i - 1) * m + j - 1] + 2 * d == here) {
            --i;
            --j;
        } else if (i > 0 && g[(i - 1) * m + j] + d == here) {
            --i;
        } else {
            --j;
        }
        w.path.emplace_back(i, j);
    }
    std::reverse(w.path.begin(), w.path.end());
    // The matrices are moved out last because the walk back still reads them.
    w.local = std::move(local);
    w.accumulated = std::move(g);
    return w;
}

float distance(const Print& take, const Print& reference, Method method) {
    if (!row_of(method).warped) {
        // distortion reads 15 x 10 floats from each side whatever the print's size, so both must
        // have exactly that many rows. The casts rely on values being stored row after row.
        assert(take.frames() == frame_count && reference.frames() == frame_count);
        return distortion(reinterpret_cast<const float(*)[feature_order]>(take.values.data()),
                          reinterpret_cast<const float(*)[feature_order]>(reference.values.data()));
    }
    return warp(take, reference).distance;
}

std::string VOCABULARY::name(int s) const {
    if (s < 0 || s >= template_slots) return {};
    return slot[s].name.empty() ? std::to_string(s) : slot[s].name;
}

// Given names are searched before numbers, and a named slot no longer answers to its number. If
// slot 5 is named "3" and slot 3 has no name, "3" finds slot 5.
int VOCABULARY::find(std::string_view wanted) const {
    for (int s = 0; s < template_slots; ++s) {
        if (!slot[s].name.empty() && slot[s].name == wanted) return s;
    }
    for (int s = 0; s < template_slots; ++s) {
        if (slot[s].name.empty() && std::to_string(s) == wanted) return s;
    }
    return -1;
}

VOCABULARY vocabulary_of(const TEMPLATE_SET& set) {
    VOCABULARY v;
    for (int s = 0; s < template_slots; ++s) {
        if (!set.in_use[s]) continue;
        FeatureMatrix m;
        std::memcpy(m.row, set.reference[s], sizeof m.row);
        v.slot[s].takes.push_back(print_of(m));
    }
    return v;
}

bool fits_version_1(const VOCABULARY& v) {
    if (v.settings != MethodSettings{} || v.reject != no_rejection) return false;
    for (const auto& s : v.slot) {
        if (!s.name.empty() || s.takes.size() > 1) return false;
        if (!s.takes.empty() && s.takes[0].frames() != frame_count) return false;
    }
    return true;
}

bool template_set_of(const VOCABULARY& v, TEMPLATE_SET& set) {
    // Checked before set is touched, so a refusal leaves the caller's set unchanged. It also
    // guarantees that the copy below finds 15 full rows in the take.
    if (!fits_version_1(v)) return false;
    set = TEMPLATE_SET{};
    for (int s = 0; s < template_slots; ++s) {
        if (v.slot[s].takes.empty()) continue;
        std::memcpy(set.reference[s], v.slot[s].takes[0].values.data(), sizeof set.reference[s]);
        set.in_use[s] = 1;
    }
    return true;
}

Choice decide(const Print& take, const VOCABULARY& vocabulary, float reject) {
    float nearest_of_slot[template_slots] = {};
    bool trained[template_slots] = {};
    int best_take[template_slots] = {};
    for (int s = 0; s < template_slots; ++s) {
        const auto& takes = vocabulary.slot[s].takes;
        for (std::size_t t = 0; t < takes.size(); ++t) {
            const float d = distance(take, takes[t], vocabulary.settings.method);
            // NaN (a print of no frames) is never the nearest.
            if (!trained[s] || d < nearest_of_slot[s]) {
                if (trained[s] || !std::isnan(d)) {
                    nearest_of_slot[s] = d;
                    best_take[s] = static_cast<int>(t);
                    trained[s] = true;
                }
            }
        }
    }
    Choice c;
    // Assigns just the Decision part of c, leaving take and rejected to be filled in here.
    static_cast<Decision&>(c) = decide(std::span<const float, template_slots>(nearest_of_slot),
                                       std::span<const bool, template_slots>(trained));
    std::copy(std::begin(best_take), std::end(best_take), c.take);
    // The slot must be tested first, since no_template is one past the end of distance. A distance
    // equal to the threshold is accepted, and an infinite threshold rejects nothing. The distances
    // and nearest are kept after a rejection, so a caller can still see which slot came closest.
    if (c.slot != no_template && c.distance[c.slot] > reject) {
        c.slot = no_template;
        c.rejected = true;
    }
    return c;
}

Choice decide(const Print& take, const VOCABULARY& vocabulary) {
    return decide(take, vocabulary, vocabulary.reject);
}

}  // namespace voicelib
