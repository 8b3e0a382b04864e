// Numbers: rounding, and the analysis routines: clearing an array, least-squares polynomial
// fitting and evaluation.
//
// The fit solves the least-squares problem by Householder QR of the Vandermonde matrix rather
// than through the normal equations, which square its condition number. The abscissae are
// first mapped onto [-1, 1] (t = (x - centre) / halfWidth): on raw temperatures such as 0..100
// the columns 1, x, ..., x^10 differ by twenty orders of magnitude, on t they stay comparable.
// The coefficients found for t are then turned back into coefficients of x.

#include "platform/analysis.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <vector>

long RoundRealToNearestInteger(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Saturate instead of leaving the result of an overflowing conversion undefined.
    if (value >= 0x1p63) {
        return LONG_MAX;
    }
    if (value < -0x1p63) {
        return LONG_MIN;
    }
    return std::lround(value);  // halves go away from zero
}

namespace {

constexpr int kMaxOrder = 10;

// Column-major matrix of `rows` x `columns` reals.
struct Matrix {
    int rows;
    int columns;
    std::vector<double> values;

    Matrix(int rowCount, int columnCount)
        : rows(rowCount), columns(columnCount),
          values(static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(columnCount)) {}
    double &at(int row, int column) {
        return values[static_cast<std::size_t>(column) * static_cast<std::size_t>(rows) +
                      static_cast<std::size_t>(row)];
    }
};

// Overflow-safe Euclidean norm of column `column` from row `first` down.
double ColumnNorm(Matrix &a, int column, int first) {
    double largest = 0.0;
    for (int i = first; i < a.rows; ++i) {
        largest = std::max(largest, std::fabs(a.at(i, column)));
    }
    if (largest == 0.0) {
        return 0.0;
    }
    double sum = 0.0;
    for (int i = first; i < a.rows; ++i) {
        const double scaled = a.at(i, column) / largest;
        sum += scaled * scaled;
    }
    return largest * std::sqrt(sum);
}

// Solves min |a c - b| for c (a.columns values) by Householder QR; a and b are overwritten.
// False when a's columns are (numerically) linearly dependent.
bool SolveLeastSquares(Matrix &a, std::vector<double> &b, std::vector<double> &c) {
    const int n = a.rows;
    const int p = a.columns;
    std::vector<double> diagonal(static_cast<std::size_t>(p));
    std::vector<double> reflector(static_cast<std::size_t>(n));
    for (int k = 0; k < p; ++k) {
        const double norm = ColumnNorm(a, k, k);
        if (norm == 0.0) {
            return false;
        }
        // Reflect column k onto -sign(a_kk) |col| e_k; the sign avoids cancellation in v_0.
        const double alpha = -std::copysign(norm, a.at(k, k));
        for (int i = k; i < n; ++i) {
            reflector[static_cast<std::size_t>(i)] = a.at(i, k);
        }
        reflector[static_cast<std::size_t>(k)] -= alpha;
        double reflectorNorm2 = 0.0;
        for (int i = k; i < n; ++i) {
            reflectorNorm2 +=
                reflector[static_cast<std::size_t>(i)] * reflector[static_cast<std::size_t>(i)];
        }
        auto reflect = [&](auto &&element) {
            double dot = 0.0;
            for (int i = k; i < n; ++i) {
                dot += reflector[static_cast<std::size_t>(i)] * element(i);
            }
            const double factor = 2.0 * dot / reflectorNorm2;
            for (int i = k; i < n; ++i) {
                element(i) -= factor * reflector[static_cast<std::size_t>(i)];
            }
        };
        for (int j = k + 1; j < p; ++j) {
            reflect([&](int i) -> double & { return a.at(i, j); });
        }
        reflect([&](int i) -> double & { return b[static_cast<std::size_t>(i)]; });
        diagonal[static_cast<std::size_t>(k)] = alpha;
    }

    // Rank test as in the usual least-squares solvers: a pivot below max(n, p) * eps of the
    // largest one means the points cannot tell the coefficients apart (too few distinct x).
    double largestPivot = 0.0;
    for (const double d : diagonal) {
        largestPivot = std::max(largestPivot, std::fabs(d));
    }
    const double tolerance =
        static_cast<double>(std::max(n, p)) * std::numeric_limits<double>::epsilon() * largestPivot;
    for (const double d : diagonal) {
        if (std::fabs(d) <= tolerance) {
            return false;
        }
    }

    c.assign(static_cast<std::size_t>(p), 0.0);
    for (int k = p - 1; k >= 0; --k) {
        double sum = b[static_cast<std::size_t>(k)];
        for (int j = k + 1; j < p; ++j) {
            sum -= a.at(k, j) * c[static_cast<std::size_t>(j)];
        }
        c[static_cast<std::size_t>(k)] = sum / diagonal[static_cast<std::size_t>(k)];
    }
    return true;
}

double Horner(const double *coefficients, int count, double at) {
    double value = 0.0;
    for (int j = count - 1; j >= 0; --j) {
        value = value * at + coefficients[j];
    }
    return value;
}

// Coefficients in x of sum c_j t^j with t = scale * x + shift, by Horner's scheme on
// polynomials: P = c_top; P = P * (scale x + shift) + c_j, down to j = 0.
std::vector<double> ComposeWithLinear(const std::vector<double> &c, double scale, double shift) {
    const std::size_t p = c.size();
    std::vector<double> result(p, 0.0);
    std::vector<double> next(p, 0.0);
    result[0] = c[p - 1];
    for (std::size_t j = p - 1; j-- > 0;) {
        std::fill(next.begin(), next.end(), 0.0);
        for (std::size_t k = 0; k + 1 < p; ++k) {
            next[k + 1] += result[k] * scale;
            next[k] += result[k] * shift;
        }
        next[0] += c[j];
        result.swap(next);
    }
    return result;
}

}  // namespace

int Clear1D(double *values, int count) {
    if (count < 0 || (values == nullptr && count > 0)) {
        return -1;
    }
    std::fill(values, values + count, 0.0);
    return 0;
}

int PolyFit(const double *x, const double *y, int count, int order, double *fitted,
            double *coefficients, double *meanSquaredError) {
    if (x == nullptr || y == nullptr || coefficients == nullptr || order < 0 || order > kMaxOrder ||
        count <= order) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) {
            return -1;
        }
    }
    const auto [lowest, highest] = std::minmax_element(x, x + count);
    const double centre = *lowest / 2.0 + *highest / 2.0;
    double halfWidth = *highest / 2.0 - *lowest / 2.0;
    if (halfWidth == 0.0) {
        halfWidth = 1.0;  // all x equal: only order 0 is solvable, the rank test says so
    }

    const int p = order + 1;
    std::vector<double> t(static_cast<std::size_t>(count));
    Matrix vandermonde(count, p);
    for (int i = 0; i < count; ++i) {
        t[static_cast<std::size_t>(i)] = (x[i] - centre) / halfWidth;
        double power = 1.0;
        for (int j = 0; j < p; ++j) {
            vandermonde.at(i, j) = power;
            power *= t[static_cast<std::size_t>(i)];
        }
    }
    std::vector<double> rhs(y, y + count);
    std::vector<double> inT;
    if (!SolveLeastSquares(vandermonde, rhs, inT)) {
        return -1;
    }

    // Everything is computed before anything is written, so outputs may share memory with
    // the inputs (fitted values written over y, say).
    std::vector<double> values(static_cast<std::size_t>(count));
    double squaredErrors = 0.0;
    for (int i = 0; i < count; ++i) {
        values[static_cast<std::size_t>(i)] = Horner(inT.data(), p, t[static_cast<std::size_t>(i)]);
        const double residual = y[i] - values[static_cast<std::size_t>(i)];
        squaredErrors += residual * residual;
    }
    const std::vector<double> inX = ComposeWithLinear(inT, 1.0 / halfWidth, -centre / halfWidth);

    std::copy(inX.begin(), inX.end(), coefficients);
    if (fitted != nullptr) {
        std::copy(values.begin(), values.end(), fitted);
    }
    if (meanSquaredError != nullptr) {
        *meanSquaredError = squaredErrors / count;
    }
    return 0;
}

int PolyEv1D(const double *x, int count, const double *coefficients, int numCoefficients,
             double *y) {
    if (x == nullptr || y == nullptr || coefficients == nullptr || count < 0 ||
        numCoefficients < 1) {
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        y[i] = Horner(coefficients, numCoefficients, x[i]);
    }
    return 0;
}
