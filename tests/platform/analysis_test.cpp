// Analysis routines of the run-time layer: polynomial fit and evaluation, clearing arrays.

#include "platform/platform.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

// Ten significant digits, the precision the viscosity coefficients are quoted with.
std::string TenDigits(double value) {
    std::array<char, 32> text{};
    // One digit before the point and nine after it make ten; even with a sign and a three-digit
    // exponent the text fits in 32 characters.
    std::snprintf(text.data(), text.size(), "%.9e", value);
    return text.data();
}

TEST(PolyFitTest, ViscosityTablesGiveTheirQuotedCoefficients) {
    // Four points for three coefficients leave a residual, so these are true least-squares fits.
    // In the first table the points are 50 apart and a2 is (1.46 - 1.72 - 1.93 + 2.12)e-5 / 4 /
    // 50^2 = -7e-11.
    const struct {
        std::array<double, 4> temperatures;
        std::array<double, 4> viscosities;
        std::array<const char *, 3> coefficients;
    } gases[] = {
        {{-50, 0, 50, 100},
         {1.46e-5, 1.72e-5, 1.93e-5, 2.12e-5},
         {"1.715500000e-05", "4.730000000e-08", "-7.000000000e-11"}},
        {{0, 20, 50, 100},
         {1.37e-5, 1.46e-5, 1.60e-5, 1.83e-5},
         {"1.369419729e-05", "4.585009671e-08", "2.224371373e-12"}},
    };
    for (const auto &gas : gases) {
        std::array<double, 3> coefficients{};
        std::array<double, 4> fitted{};
        // A mean square cannot be negative, so -1 shows up if PolyFit leaves the error unwritten.
        double mse = -1.0;
        ASSERT_EQ(PolyFit(gas.temperatures.data(), gas.viscosities.data(), 4, 2, fitted.data(),
                          coefficients.data(), &mse),
                  0);
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(TenDigits(coefficients[k]), gas.coefficients[k]) << "a" << k;
        }
        double squares = 0.0;
        for (std::size_t i = 0; i < 4; ++i) {
            const double t = gas.temperatures[i];
            const double curve = coefficients[0] + coefficients[1] * t + coefficients[2] * t * t;
            // The viscosities are near 1e-5, so this absolute limit asks for agreement to about
            // thirteen digits.
            EXPECT_NEAR(fitted[i], curve, 1e-18);
            squares += (gas.viscosities[i] - fitted[i]) * (gas.viscosities[i] - fitted[i]);
        }
        // The divisor is the number of points, 4, and not the one degree of freedom left after
        // fitting three coefficients.
        EXPECT_NEAR(mse, squares / 4, 1e-30);
    }
}

TEST(PolyFitTest, StraightLineThroughScatterHasTheLeastSquaresErrorPerPoint) {
    // The means are 1.5 and 2.5, and the sums of products and squares about them are 4 and 5. The
    // slope is thus 4 / 5 = 0.8 and the intercept 2.5 - 0.8 * 1.5 = 1.3. The residuals -0.3, 0.9,
    // -0.9 and 0.3 give the sum of squares 1.8.
    const std::array<double, 4> x{0, 1, 2, 3};
    const std::array<double, 4> y{1, 3, 2, 4};
    std::array<double, 2> coefficients{};
    std::array<double, 4> fitted{};
    double mse = 0.0;
    ASSERT_EQ(PolyFit(x.data(), y.data(), 4, 1, fitted.data(), coefficients.data(), &mse), 0);
    EXPECT_NEAR(coefficients[0], 1.3, 1e-14);
    EXPECT_NEAR(coefficients[1], 0.8, 1e-14);
    const std::array<double, 4> expectedFit{1.3, 2.1, 2.9, 3.7};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(fitted[i], expectedFit[i], 1e-14);
    }
    EXPECT_NEAR(mse, 1.8 / 4, 1e-14);  // sum of squared residuals over the number of points
}

TEST(PolyFitTest, ExactPolynomialsAreRecovered) {
    // Order 6 over 0..100: the raw Vandermonde matrix spans twelve orders of magnitude, which a
    // fit through the normal equations cannot survive.
    const std::vector<double> truth{1.0, -0.2, 3e-3, -4e-5, 5e-7, -6e-9, 7e-11};
    std::vector<double> x;
    std::vector<double> y;
    for (int i = 0; i <= 20; ++i) {
        x.push_back(5.0 * i);
        y.push_back(0.0);
        // Horner's scheme, from the highest coefficient down. The test comes before the decrement,
        // so k runs from 6 to 0 and the unsigned index never wraps inside the body.
        for (std::size_t k = truth.size(); k-- > 0;) {
            y.back() = y.back() * x.back() + truth[k];
        }
    }
    const int count = static_cast<int>(x.size());
    std::vector<double> coefficients(truth.size());
    double mse = -1.0;
    // Fitted values written over the ordinates they come from.
    std::vector<double> fittedInPlace = y;
    // Input and output share one array here, so PolyFit must not lose an ordinate it still needs
    // for the fit or the error. The untouched y is kept for the comparison below.
    ASSERT_EQ(PolyFit(x.data(), fittedInPlace.data(), count, 6, fittedInPlace.data(),
                      coefficients.data(), &mse),
              0);
    for (std::size_t k = 0; k < truth.size(); ++k) {
        // The limit is relative because the coefficients run from 1 down to 7e-11; one absolute
        // limit would let the small ones be wrong altogether.
        EXPECT_NEAR(coefficients[k], truth[k], 1e-8 * std::fabs(truth[k])) << "a" << k;
    }
    for (int i = 0; i < count; ++i) {
        EXPECT_NEAR(fittedInPlace[static_cast<std::size_t>(i)], y[static_cast<std::size_t>(i)],
                    1e-9 * (1.0 + std::fabs(y[static_cast<std::size_t>(i)])));
    }
    EXPECT_LT(mse, 1e-18);

    // Order 10 through eleven points, the largest order there is.
    std::vector<double> x11;
    std::vector<double> y11;
    for (int i = 0; i <= 10; ++i) {
        x11.push_back(i - 5.0);
        y11.push_back(std::pow(x11.back(), 10) - 3.0 * x11.back() + 2.0);
    }
    std::array<double, 11> c11{};
    // Eleven coefficients through eleven distinct points leave no residual, so the polynomial
    // itself must come back. The null pointers show that the fitted values and the error are
    // optional outputs.
    ASSERT_EQ(PolyFit(x11.data(), y11.data(), 11, 10, nullptr, c11.data(), nullptr), 0);
    for (std::size_t k = 0; k < c11.size(); ++k) {
        // The ordinates are x^10 - 3x + 2, so only a10, a1 and a0 differ from zero. Zero
        // coefficients are also why the limit below is absolute.
        const double expected = k == 10 ? 1.0 : k == 1 ? -3.0 : k == 0 ? 2.0 : 0.0;
        EXPECT_NEAR(c11[k], expected, 1e-6) << "a" << k;
    }
}

TEST(PolyFitTest, OrderTenOverAWideRangeStaysAccurate) {
    // x^10 reaches 1e20 on 0..100: through the normal equations this fit misses the points by
    // some 1e-6; a sound solver stays at rounding level.
    std::array<double, 21> x{};
    std::array<double, 21> y{};
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = 5.0 * static_cast<double>(i);
        // Maps 0..100 onto -1..1, which keeps the ordinates between about 0 and 2.5, so the
        // absolute limits below are meaningful although PolyFit is given the wide x.
        const double t = x[i] / 50.0 - 1.0;
        y[i] = std::pow(t, 10) - std::pow(t, 3) + 0.5;
    }
    std::array<double, 11> coefficients{};
    std::array<double, 21> fitted{};
    std::array<double, 21> evaluated{};
    ASSERT_EQ(PolyFit(x.data(), y.data(), 21, 10, fitted.data(), coefficients.data(), nullptr), 0);
    ASSERT_EQ(PolyEv1D(x.data(), 21, coefficients.data(), 11, evaluated.data()), 0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        EXPECT_NEAR(fitted[i], y[i], 1e-12) << "x = " << x[i];
        // Looser than for the fitted values because powers of the raw x cancel heavily. At x = 100
        // the terms of (x/50 - 1)^10 have magnitudes adding up to 3^10 = 59049, yet their sum is
        // 1.
        EXPECT_NEAR(evaluated[i], y[i], 1e-9) << "x = " << x[i];
    }
}

TEST(PolyFitTest, OrderZeroIsTheMeanAndEqualAbscissaeAllowNothingMore) {
    const std::array<double, 4> same{7, 7, 7, 7};
    const std::array<double, 4> y{1, 2, 3, 4};
    std::array<double, 2> c{};
    double mse = 0.0;
    // Order 0 needs only one distinct abscissa. The mean is 10 / 4 = 2.5 and the squared residuals
    // 2.25, 0.25, 0.25 and 2.25 average 1.25.
    ASSERT_EQ(PolyFit(same.data(), y.data(), 4, 0, nullptr, c.data(), &mse), 0);
    EXPECT_DOUBLE_EQ(c[0], 2.5);
    EXPECT_DOUBLE_EQ(mse, 1.25);
    // A line through points that all lie at x = 7 has no determined slope, so the same data fail
    // one order higher.
    EXPECT_EQ(PolyFit(same.data(), y.data(), 4, 1, nullptr, c.data(), nullptr), -1);

    // Four points but only two distinct abscissae cannot fix a parabola.
    const std::array<double, 4> twoPlaces{1, 1, 2, 2};
    std::array<double, 3> c3{};
    EXPECT_EQ(PolyFit(twoPlaces.data(), y.data(), 4, 2, nullptr, c3.data(), nullptr), -1);
}

TEST(PolyFitTest, BadArgumentsAreRefused) {
    std::array<double, 12> x{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::array<double, 12> y{};
    std::array<double, 12> c{};
    std::array<double, 12> fitted{};
    // Each case breaks one requirement and keeps the rest valid. Order 11 gets twelve points, so
    // it fails for the order and not for a lack of points; order 2 with two points is one short of
    // the three it needs.
    const struct {
        const char *name;
        const double *x;
        const double *y;
        int count;
        int order;
        double *coefficients;
    } cases[] = {
        {"count equal to order", x.data(), y.data(), 2, 2, c.data()},
        {"no points", x.data(), y.data(), 0, 0, c.data()},
        {"negative order", x.data(), y.data(), 4, -1, c.data()},
        {"order above 10", x.data(), y.data(), 12, 11, c.data()},
        {"null x", nullptr, y.data(), 4, 2, c.data()},
        {"null y", x.data(), nullptr, 4, 2, c.data()},
        {"null coefficients", x.data(), y.data(), 4, 2, nullptr},
    };
    for (const auto &bad : cases) {
        // Refilled for each case, so a write made by an earlier one cannot hide or cause a failure
        // in the next.
        fitted.fill(-5.0);
        EXPECT_EQ(
            PolyFit(bad.x, bad.y, bad.count, bad.order, fitted.data(), bad.coefficients, nullptr),
            -1)
            << bad.name;
        EXPECT_EQ(fitted[0], -5.0) << bad.name;  // nothing written
    }
    // The NaN must lie within the first four ordinates, the only ones this call passes.
    y[1] = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(PolyFit(x.data(), y.data(), 4, 2, nullptr, c.data(), nullptr), -1);
}

TEST(PolyEv1DTest, EvaluatesAscendingCoefficients) {
    const std::array<double, 3> coefficients{1.0, 2.0, 3.0};
    const std::array<double, 3> x{0.0, 1.0, -2.0};
    std::array<double, 3> y{};
    ASSERT_EQ(PolyEv1D(x.data(), 3, coefficients.data(), 3, y.data()), 0);
    // The polynomial is 1 + 2x + 3x^2; at -2 it gives 1 - 4 + 12 = 9. Coefficients read in
    // descending order would give 3 at x = 0.
    EXPECT_EQ(y, (std::array<double, 3>{1.0, 6.0, 9.0}));

    EXPECT_EQ(PolyEv1D(nullptr, 3, coefficients.data(), 3, y.data()), -1);
    EXPECT_EQ(PolyEv1D(x.data(), 3, nullptr, 3, y.data()), -1);
    // An empty coefficient list is an error, not the zero polynomial.
    EXPECT_EQ(PolyEv1D(x.data(), 3, coefficients.data(), 0, y.data()), -1);
    EXPECT_EQ(PolyEv1D(x.data(), -1, coefficients.data(), 3, y.data()), -1);
}

TEST(Clear1DTest, ZeroesExactlyTheCountGiven) {
    std::array<double, 4> values{1, 2, 3, 4};
    EXPECT_EQ(Clear1D(values.data(), 3), 0);
    // The 4 lies just past the count and must survive; the refused calls after this leave the
    // array out of the check.
    EXPECT_EQ(values, (std::array<double, 4>{0, 0, 0, 4}));
    EXPECT_EQ(Clear1D(values.data(), -1), -1);
    EXPECT_EQ(Clear1D(nullptr, 2), -1);
}

}  // namespace
