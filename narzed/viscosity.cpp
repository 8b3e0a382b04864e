// Dynamic viscosity of the two gases the maker's flow instruments know, from a least-squares
// parabola through four table points of each gas.
#include "narzed/KVNarzed.h"
#include "platform/analysis.h"

#include <array>

namespace {

constexpr int kTablePoints = 4;
constexpr int kOrder = 2;

struct GasTable {
    std::array<double, kTablePoints> temperatures;  // degrees Celsius
    std::array<double, kTablePoints> viscosities;   // Pa*s
};

constexpr std::array<GasTable, 2> kGases = {{
    {{-50.0, 0.0, 50.0, 100.0}, {1.46e-5, 1.72e-5, 1.93e-5, 2.12e-5}},
    {{0.0, 20.0, 50.0, 100.0}, {1.37e-5, 1.46e-5, 1.60e-5, 1.83e-5}},
}};

}  // namespace

int KVNarzed_CalculateDynamicViscosity(int gas, double temperature, double *viscosity) {
    // Coefficients in ascending powers; an unknown gas keeps them zero and so gives 0.0.
    std::array<double, kOrder + 1> coefficients;
    Clear1D(coefficients.data(), static_cast<int>(coefficients.size()));
    if (gas == 0 || gas == 1) {
        const GasTable &table = kGases[static_cast<std::size_t>(gas)];
        std::array<double, kTablePoints> fitted;
        double meanSquaredError = 0.0;
        if (PolyFit(table.temperatures.data(), table.viscosities.data(), kTablePoints, kOrder,
                    fitted.data(), coefficients.data(), &meanSquaredError) != 0)
            Clear1D(coefficients.data(), static_cast<int>(coefficients.size()));
    }
    double value = 0.0;
    PolyEv1D(&temperature, 1, coefficients.data(), static_cast<int>(coefficients.size()), &value);
    if (viscosity != nullptr) *viscosity = value;
    return 0;
}
