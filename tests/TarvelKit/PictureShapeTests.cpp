#include "ThinPictureCases.h"

#include <gtest/gtest.h>

// Installing refuses a still, or the frames of a clip, whose shape the ledge cannot show, by
// every route, with the sentence that names the rule; shapes the ledge shows go in. With no decoder
// to measure them, the header readers measure alone, and a picture they cannot measure (a HEIC, a
// JPEG whose frame header lies past what they walk) is refused.
TEST(PictureShape, PackagesWithAPictureTooThinToShowAreNotInstalled)
{
    TempFolder tmp;
    ThinPictureCases::expectInstallsAsTheyShow(tmp, ThinPictureCases::heicStart(), false);
}
