#include "PetSize.h"

#include <cmath>

namespace TarvelKit::PetSize {

double boxHeight(double sleeping, std::optional<double> standing, double desk)
{
    // √1.3, written out so the answer does not depend on the library's square root.
    constexpr double rootOfStandingOverSleeping = 1.140175425099138;
    if (!(sleeping > 0))
        return desk;
    if (!standing || !(*standing > 0))
        return desk / sleeping;
    return desk * rootOfStandingOverSleeping / std::sqrt(sleeping * *standing);
}

} // namespace TarvelKit::PetSize
