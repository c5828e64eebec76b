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
    const std::size_t length = std::min<std::size_t>(samples.size(), 0xFFFF);
    std::int8_t padded[300] = {};
    const std::int8_t* s = samples.data();
    std::size_t n = length;
    if (n < 300) {
        if (n > 0) std::memcpy(padded, s, n);
        s = padded;
        n = 300;
    }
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

}  // namespace

Print print(std::span<const std::int8_t> samples, const MethodSettings& settings) {
    Print p =
        row_of(settings.method).every_frame ? frames_print(samples) : print_of(features(samples));
    if (settings.cmn) normalise_means(p);
    return p;
}

namespace {

// The local distances of take row `row` to every reference row, into d[0 .. m - 1]: each the
// square root of the float sum in column order of row_distance, formed for all j at once (column
// after column over the reference's coefficients laid out column by column, `columns_of`), which
// the compiler can vectorise.
void local_row(const float* row, const float* columns_of, int m, float* d) {
    for (int j = 0; j < m; ++j) d[j] = 0;
    for (int c = 0; c < feature_order; ++c) {
        const double x = row[c];
        const float* column = columns_of + static_cast<std::size_t>(c) * m;
        for (int j = 0; j < m; ++j) {
            const double diff = x - static_cast<double>(column[j]);
            d[j] = static_cast<float>(d[j] + diff * diff);
        }
    }
    for (int j = 0; j < m; ++j) d[j] = static_cast<float>(std::sqrt(static_cast<double>(d[j])));
}

// g(i, j) of the slope-limited pattern from the rows of g and d it reads: g2 = g(i-2, .),
// g1 = g(i-1, .), d1 = d(i-1, .), d0 = d(i, .); a row before the first is null.
double limited_step(const double* g2, const double* g1, const float* d1, const float* d0, int j) {
    if (g1 == nullptr || j == 0) return INFINITY;
    const double d = d0[j];
    double best = g1[j - 1] + 2 * d;
    if (j >= 2) best = std::min(best, g1[j - 2] + 2 * static_cast<double>(d0[j - 1]) + d);
    if (g2 != nullptr) best = std::min(best, g2[j - 1] + 2 * static_cast<double>(d1[j]) + d);
    return best;
}

// g(i, j) of the pattern without a limit, from g(i-1, .) (null for the first row) and g(i, .)
// so far.
double free_step(const double* g1, const double* g0, const float* d0, int j) {
    const double d = d0[j];
    if (g1 == nullptr) return j == 0 ? 2 * d : g0[j - 1] + d;
    if (j == 0) return g1[0] + d;
    return std::min(std::min(g1[j - 1] + 2 * d, g1[j] + d), g0[j - 1] + d);
}

// The warp's matrices: d for every cell, g of the slope-limited pattern, or of the pattern without
// a limit when the limited one cannot reach the corner (free). rows_kept: how many rows of each
// are kept (3 of g and 2 of d for the corner alone, or all of them for the path).
struct GRID {
    int n = 0, m = 0;
    bool free = false;
    std::vector<float> d;
    std::vector<double> g;
};

// The reference laid out column by column, for local_row.
std::vector<float> columns_of(const Print& reference) {
    const int m = reference.frames();
    std::vector<float> columns(static_cast<std::size_t>(m) * feature_order);
    for (int j = 0; j < m; ++j)
        for (int c = 0; c < feature_order; ++c)
            columns[static_cast<std::size_t>(c) * m + j] = reference.row(j)[c];
    return columns;
}

// Every cell of d and g.
GRID full_grid(const Print& take, const Print& reference) {
    GRID grid;
    const int n = grid.n = take.frames(), m = grid.m = reference.frames();
    const std::vector<float> columns = columns_of(reference);
    grid.d.resize(static_cast<std::size_t>(n) * m);
    for (int i = 0; i < n; ++i) local_row(take.row(i), columns.data(), m, &grid.d[i * m]);
    grid.g.resize(static_cast<std::size_t>(n) * m);
    auto g_row = [&](int i) { return i < 0 ? nullptr : &grid.g[static_cast<std::size_t>(i) * m]; };
    auto d_row = [&](int i) { return i < 0 ? nullptr : &grid.d[static_cast<std::size_t>(i) * m]; };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j)
            g_row(i)[j] = i == 0 && j == 0
                              ? 2.0 * grid.d[0]
                              : limited_step(g_row(i - 2), g_row(i - 1), d_row(i - 1), d_row(i), j);
    if (std::isfinite(grid.g.back())) return grid;
    grid.free = true;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < m; ++j) g_row(i)[j] = free_step(g_row(i - 1), g_row(i), d_row(i), j);
    return grid;
}

// g(N-1, M-1) alone, a row at a time (the same values, the same order of the sums as
// full_grid): three rows of g, two of d.
double corner_cost(const Print& take, const Print& reference) {
    const int n = take.frames(), m = reference.frames();
    const std::vector<float> columns = columns_of(reference);
    std::vector<double> g(3 * static_cast<std::size_t>(m));
    std::vector<float> d(2 * static_cast<std::size_t>(m));
    for (int i = 0; i < n; ++i) {
        double* g0 = &g[static_cast<std::size_t>(i % 3) * m];
        double* g1 = i >= 1 ? &g[static_cast<std::size_t>((i - 1) % 3) * m] : nullptr;
        double* g2 = i >= 2 ? &g[static_cast<std::size_t>((i - 2) % 3) * m] : nullptr;
        float* d0 = &d[static_cast<std::size_t>(i % 2) * m];
        float* d1 = i >= 1 ? &d[static_cast<std::size_t>((i - 1) % 2) * m] : nullptr;
        local_row(take.row(i), columns.data(), m, d0);
        for (int j = 0; j < m; ++j)
            g0[j] = i == 0 && j == 0 ? 2.0 * d0[0] : limited_step(g2, g1, d1, d0, j);
    }
    const double corner = g[static_cast<std::size_t>((n - 1) % 3) * m + m - 1];
    if (std::isfinite(corner)) return corner;
    // No path within the slope limit: the lengths differ more than twice.
    for (int i = 0; i < n; ++i) {
        double* g0 = &g[static_cast<std::size_t>(i % 2) * m];
        double* g1 = i >= 1 ? &g[static_cast<std::size_t>((i - 1) % 2) * m] : nullptr;
        float* d0 = &d[0];
        local_row(take.row(i), columns.data(), m, d0);
        for (int j = 0; j < m; ++j) g0[j] = free_step(g1, g0, d0, j);
    }
    return g[static_cast<std::size_t>((n - 1) % 2) * m + m - 1];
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
        w.distance = static_cast<float>(corner_cost(take, reference) * frame_count / (n + m));
        return w;
    }
    GRID grid = full_grid(take, reference);
    const std::vector<double>& g = grid.g;
    const std::vector<float>& local = grid.d;
    w.distance = static_cast<float>(g.back() * frame_count / (n + m));
    // Back from the corner: the step that gave each cell its cost, in the order the steps are
    // tried, with the cell a long step passes through.
    auto at = [m](int i, int j) { return static_cast<std::size_t>(i) * m + j; };
    int i = n - 1, j = m - 1;
    w.path.emplace_back(i, j);
    while (i > 0 || j > 0) {
        const double here = g[at(i, j)], d = local[at(i, j)];
        if (grid.free) {
            if (i > 0 && j > 0 && g[at(i - 1, j - 1)] + 2 * d == here) {
                --i;
                --j;
            } else if (i > 0 && g[at(i - 1, j)] + d == here) {
                --i;
            } else {
                --j;
            }
        } else if (g[at(i - 1, j - 1)] + 2 * d == here) {
            --i;
            --j;
        } else if (j >= 2 &&
                   g[at(i - 1, j - 2)] + 2 * static_cast<double>(local[at(i, j - 1)]) + d == here) {
            --j;
            w.path.emplace_back(i, j);
            --i;
            --j;
        } else {
            --i;
            w.path.emplace_back(i, j);
            --i;
            --j;
        }
        w.path.emplace_back(i, j);
    }
    std::reverse(w.path.begin(), w.path.end());
    w.local = std::move(grid.d);
    w.accumulated = std::move(grid.g);
    return w;
}

float distance(const Print& take, const Print& reference, Method method) {
    if (!row_of(method).warped) {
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
    if (v.settings != MethodSettings{} || v.reject != no_rejection ||
        v.endpoint != endpoint::Mark::seed)
        return false;
    for (const auto& s : v.slot) {
        if (!s.name.empty() || s.takes.size() > 1) return false;
        if (!s.takes.empty() && s.takes[0].frames() != frame_count) return false;
    }
    return true;
}

bool template_set_of(const VOCABULARY& v, TEMPLATE_SET& set) {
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
    static_cast<Decision&>(c) = decide(std::span<const float, template_slots>(nearest_of_slot),
                                       std::span<const bool, template_slots>(trained));
    std::copy(std::begin(best_take), std::end(best_take), c.take);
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
