// Numbers: rounding, and the analysis routines (zeroing an array, a least-squares polynomial
// fit and its evaluation).
#pragma once

// Rounds half away from zero.
long RoundRealToNearestInteger(double value);

// Sets `count` reals to zero.
int Clear1D(double *values, int count);
// Least-squares polynomial of `order` (0..10) through `count` points (count > order).
// `fitted` (count values, may be null), `coefficients` (order + 1, ascending powers) and the
// mean squared error (may be null). 0, or -1 on bad arguments or a singular system.
int PolyFit(const double *x, const double *y, int count, int order, double *fitted,
            double *coefficients, double *meanSquaredError);
// Evaluates the polynomial at each of `count` values of `x` into `y`. 0 or -1.
int PolyEv1D(const double *x, int count, const double *coefficients, int numCoefficients,
             double *y);
