#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <vector>

#include "test_support.h"
#include "travik_math.h"

namespace {

using namespace test_support;

const double kTiny = std::numeric_limits<double>::denorm_min();

// The wrap one turn at a time: down while above 2*pi, then up while below 0.
// Only for angles a modest number of turns away from [0, 2*pi].
double StepWrap(double angle) {
  while (angle > kTwoPi) angle -= kTwoPi;
  while (angle < 0) angle += kTwoPi;
  return angle;
}

// The wrapped normal density summed image by image, written out plainly:
// the angle's images one turn apart are added upper first, the increment is
// the growth of the total, and the total is divided by sigma * sqrt(2*pi).
double SeriesDensity(double angle, double mean, double sigma) {
  const double s2 = (sigma + sigma) * sigma;
  angle = StepWrap(angle);
  mean = StepWrap(mean);
  const double d = angle - mean;
  const double first = std::exp(-(d * d) / s2);
  double total = first;
  double increment = first;
  double upper = angle;
  double lower = angle;
  while (increment / total > 1e-10) {
    upper = upper + kTwoPi;
    lower = lower - kTwoPi;
    const double previous = total;
    total = previous + std::exp(-((upper - mean) * (upper - mean)) / s2);
    total = total + std::exp(-((lower - mean) * (lower - mean)) / s2);
    increment = total - previous;
  }
  return total / (sigma * 2.5066282746310002);
}

// Angles far from [0, 2*pi]: 1e17 - 2*pi rounds back to 1e17, so wrapping
// one turn at a time would never end there.
const double kHugeAngles[] = {
    1e5 * kTwoPi + 0.3, 1e10, -1e10, 1e17, -1e17, 1e300, -1e300, kMax, -kMax};

// ---- norm_angle ------------------------------------------------------------

TEST(NormAngle, EndsOfTheTurnAndInteriorValues) {
  struct Case {
    double angle;
    double expected;
  };
  const Case cases[] = {
      {0.0, 0.0},           {3.0, 3.0},          {kTwoPi, kTwoPi},  // the upper end is kept
      {2 * kTwoPi, kTwoPi},                                         // 4*pi gives 2*pi, not 0
      {-kTwoPi, 0.0},                                               // -2*pi gives 0
      {-1e-20, kTwoPi},                                             // adding a turn rounds to 2*pi
      {-kTiny, kTwoPi},  // likewise for the smallest negative double
      {kTiny, kTiny},       {7.0, 7.0 - kTwoPi}, {-kPi, kPi},      {-7.0, -7.0 + kTwoPi + kTwoPi},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << "angle " << c.angle);
    EXPECT_TRUE(SameBits(c.expected, norm_angle(c.angle)));
  }
}

// Up to 10 000 turns out, the result carries the rounding of every single
// step, not that of an exact remainder.
TEST(NormAngle, WithinTenThousandTurnsMatchesTurnByTurnWrap) {
  const double turns[] = {1, 2, 3, 7, 100, 1234, 9999.5};
  const double offsets[] = {0.0, 1e-13, -1e-13, 0.25, 1.0, 3.0, 6.0};
  for (double t : turns) {
    for (double offset : offsets) {
      for (double angle : {offset + t * kTwoPi, offset - t * kTwoPi}) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "angle " << angle);
        EXPECT_TRUE(SameBits(StepWrap(angle), norm_angle(angle)));
      }
    }
  }
}

TEST(NormAngle, HugeAnglesAreReducedByWholeTurnsFirst) {
  for (double angle : kHugeAngles) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << "angle " << angle);
    const double wrapped = norm_angle(angle);
    EXPECT_TRUE(SameBits(StepWrap(std::fmod(angle, kTwoPi)), wrapped));
    EXPECT_GE(wrapped, 0.0);
    EXPECT_LE(wrapped, kTwoPi);
  }
}

TEST(NormAngle, NaNAndInfinitiesGiveNaN) {
  for (double angle : {kNaN, -kNaN, kInf, -kInf}) {
    EXPECT_TRUE(std::isnan(norm_angle(angle))) << angle;
  }
}

// ---- angular_gaussian ---------------------------------------------------------

TEST(AngularGaussian, KnownDensities) {
  struct Case {
    double angle, mean, sigma, expected, tolerance;
  };
  const Case cases[] = {
      // Slightly above 1/sqrt(2*pi) = 0.398942280401 through the images at +-2*pi.
      {0.0, 0.0, 1.0, 0.398942282536, 5e-13},     {kTwoPi, 0.0, 1.0, 0.398942282536, 5e-13},
      {0.0, kPi, 1.0, 0.00573829269271, 5e-15},   {kPi, 0.0, 1.0, 0.00573829269271, 5e-15},
      {0.0, kPi / 2, 1.0, 0.116183160711, 5e-13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "angle " << c.angle << " mean " << c.mean);
    EXPECT_NEAR(c.expected, angular_gaussian(c.angle, c.mean, c.sigma), c.tolerance);
  }
}

// 2*pi is not wrapped to 0, so the sum takes another route (three passes
// instead of two) and may differ from the density at 0 in the last bits only.
TEST(AngularGaussian, FullTurnAgreesWithZeroToTheLastBits) {
  const double at_zero = angular_gaussian(0.0, 0.0, 1.0);
  EXPECT_NEAR(at_zero, angular_gaussian(kTwoPi, 0.0, 1.0), 4e-16);
  EXPECT_NEAR(at_zero, angular_gaussian(0.0, kTwoPi, 1.0), 4e-16);
  EXPECT_NEAR(at_zero, angular_gaussian(-kTwoPi, 0.0, 1.0), 4e-16);
}

// Up to |sigma| = 10 the result is the series itself, bit for bit: images of
// the angle (never the mean), upper before lower, the stop test on the growth
// of the total, and the divisor sigma * 2.5066282746310002.
TEST(AngularGaussian, MatchesImageSeriesBitForBit) {
  const double angles[] = {0.0,     1e-20,      -1e-20, 0.5,  kPi / 2, kPi,    3.0, kTwoPi,
                           -kTwoPi, 2 * kTwoPi, 7.0,    -7.0, 50.25,   -123.5, 6.2};
  const double means[] = {0.0, kPi / 4, kPi, 5.497787143782138, kTwoPi, -1.0, 13.0, 0.1};
  const double sigmas[] = {1.0,  -1.0,  0.5,  0.3,    0.12, 2.0,  4.5,   9.75,
                           10.0, -10.0, 1e-3, 1e-300, 0.0,  -0.0, kTiny, -2.5};
  for (double sigma : sigmas) {
    for (double angle : angles) {
      for (double mean : means) {
        SCOPED_TRACE(testing::Message() << std::setprecision(17) << "angle " << angle << " mean "
                                        << mean << " sigma " << sigma);
        EXPECT_TRUE(
            SameBits(SeriesDensity(angle, mean, sigma), angular_gaussian(angle, mean, sigma)));
      }
    }
  }
  // Regression: taking the increment as the sum of the two new terms instead
  // of the growth of the total stops this series one pass early.
  const double angle = 0.59890103356656577;
  const double mean = 5.8282241165786264;
  const double sigma = 5.8179727498671854;
  EXPECT_TRUE(SameBits(SeriesDensity(angle, mean, sigma), angular_gaussian(angle, mean, sigma)));
}

// Beyond |sigma| = 10 the wrapped normal is flat to double precision; the
// density is the uniform one at once instead of a series of ~|sigma| passes.
TEST(AngularGaussian, WideSpreadGivesUniformDensity) {
  const double sigmas[] = {std::nextafter(10.0, kInf), 10.5, 1e6, 1e300, kMax};
  for (double sigma : sigmas) {
    for (double angle : {0.0, 3.0, -7.0, 1e300}) {
      SCOPED_TRACE(testing::Message() << std::setprecision(17) << "sigma " << sigma);
      EXPECT_EQ(kUniform, angular_gaussian(angle, 1.0, sigma));
      EXPECT_EQ(-kUniform, angular_gaussian(angle, 1.0, -sigma));
    }
  }
}

// With a tiny sigma and angles far apart the first term is exactly 0; the
// series stops before any image is added, even one across the wrap point
// that would carry the weight.
TEST(AngularGaussian, FirstTermOfZeroGivesZero) {
  EXPECT_EQ(0.0, angular_gaussian(0.0, kPi, 0.01));
  EXPECT_EQ(0.0, angular_gaussian(0.05, kTwoPi - 0.05, 0.01));
  EXPECT_EQ(0.0, angular_gaussian(0.05, kTwoPi - 0.05, -0.01));
}

TEST(AngularGaussian, NonFiniteArgumentsAndZeroSigmaGiveNaN) {
  struct Case {
    double angle, mean, sigma;
  };
  const Case cases[] = {
      {kNaN, 0.0, 1.0},
      {0.0, kNaN, 1.0},
      {kInf, 0.0, 1.0},
      {-kInf, 0.0, 1.0},
      {0.0, kInf, 1.0},
      {0.0, -kInf, 1.0},
      {1.0, 0.0, kInf},
      {1.0, 0.0, -kInf},
      {1.0, 0.0, kNaN},
      {kInf, kInf, kInf},
      {kNaN, kNaN, kNaN},
      // A NaN angle or mean stays NaN whatever the spread.
      {kNaN, 0.0, 20.0},
      {kNaN, 0.0, -20.0},
      {0.0, kNaN, 1e6},
      {kInf, 0.0, 20.0},
      {0.0, -kInf, 20.0},
      // sigma = 0: the divisor is 0, the first term 0 (or 0/0 for equal angles).
      {1.0, 2.0, 0.0},
      {1.0, 1.0, 0.0},
      {1.0, 2.0, -0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "angle " << c.angle << " mean " << c.mean << " sigma " << c.sigma);
    EXPECT_TRUE(std::isnan(angular_gaussian(c.angle, c.mean, c.sigma)));
  }
}

// Huge angles and means are wrapped like norm_angle wraps them, and the call
// returns promptly.
TEST(AngularGaussian, HugeAnglesUseTheirWrappedValue) {
  for (double x : kHugeAngles) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << "x " << x);
    const double as_angle = angular_gaussian(x, 0.3, 1.0);
    EXPECT_TRUE(SameBits(angular_gaussian(norm_angle(x), 0.3, 1.0), as_angle));
    EXPECT_GT(as_angle, 0.0);
    EXPECT_TRUE(SameBits(angular_gaussian(1.0, norm_angle(x), 1.0), angular_gaussian(1.0, x, 1.0)));
    EXPECT_TRUE(SameBits(angular_gaussian(norm_angle(x), 2.0, 9.9), angular_gaussian(x, 2.0, 9.9)));
  }
}

// ---- log space ----------------------------------------------------------------

TEST(LogSpace, ExactResults) {
  struct Case {
    const char* what;
    double (*op)(double, double);
    double a, b, expected;
  };
  const double ln2 = std::log(2.0);
  const Case cases[] = {
      {"log_add equal", log_add, 1.5, 1.5, 1.5 + ln2},
      {"log_add equal, negative", log_add, -1e9, -1e9, -1e9 + ln2},
      // The first argument stays the reference: exp(b - a) overflows.
      {"log_add b far above a", log_add, 0.0, 800.0, kInf},
      {"log_add a far above b", log_add, 800.0, 0.0, 800.0},
      {"log_add b = -inf", log_add, -3.0, -kInf, -3.0},
      {"log_add a = -inf", log_add, -kInf, 0.0, kNaN},
      {"log_add NaN", log_add, kNaN, 0.0, kNaN},
      {"log_add NaN second", log_add, 0.0, kNaN, kNaN},
      {"log_sub equal", log_sub, 2.5, 2.5, -kInf},
      {"log_sub b above a", log_sub, 0.0, 1.0, kNaN},
      {"log_sub b = -inf", log_sub, 4.0, -kInf, 4.0},
      {"log_sub both inf", log_sub, kInf, kInf, kNaN},
      {"log_sub NaN", log_sub, kNaN, 0.0, kNaN},
      {"log_mul", log_mul, 2.25, -0.5, 1.75},
      {"log_mul unreached", log_mul, -1e9, -1e9, -2e9},
      {"log_mul overflow", log_mul, kMax, kMax, kInf},
      {"log_mul opposite infinities", log_mul, kInf, -kInf, kNaN},
      {"log_mul NaN", log_mul, kNaN, 1.0, kNaN},
      {"log_div", log_div, 2.25, -0.5, 2.75},
      {"log_div equal", log_div, -1e9, -1e9, 0.0},
      {"log_div overflow", log_div, kMax, -kMax, kInf},
      {"log_div infinities", log_div, kInf, kInf, kNaN},
      {"log_div NaN", log_div, 1.0, kNaN, kNaN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(SameBits(c.expected, c.op(c.a, c.b)));
  }
}

TEST(LogSpace, AddAndSubtractInLinearSpace) {
  const double ln2 = std::log(2.0);
  const double ln3 = std::log(3.0);
  const double ln5 = std::log(5.0);
  EXPECT_NEAR(ln5, log_add(ln2, ln3), 1e-15);
  EXPECT_NEAR(ln5, log_add(ln3, ln2), 1e-15);
  EXPECT_NEAR(ln2, log_sub(ln5, ln3), 1e-15);
  EXPECT_NEAR(ln3, log_sub(ln5, ln2), 1e-15);
  EXPECT_NEAR(-700.0 + std::log(1.0 + std::exp(-1.0)), log_add(-700.0, -701.0), 1e-12);
}

// Evaluated as written, once: a + ln(exp(b - a) + 1) and a + ln(1 - exp(b - a)),
// not through log1p or with the larger argument first.
TEST(LogSpace, AddAndSubtractFollowTheirFormulaBitForBit) {
  const std::vector<double> values = {-1e9, -745.5, -30.0, -2.5, -1e-3, 0.0, 1e-8, 0.7, 3.0, 709.0};
  for (double a : values) {
    for (double b : values) {
      SCOPED_TRACE(testing::Message() << std::setprecision(17) << "a " << a << " b " << b);
      EXPECT_TRUE(SameBits(a + std::log(std::exp(b - a) + 1), log_add(a, b)));
      EXPECT_TRUE(SameBits(a + std::log(1 - std::exp(b - a)), log_sub(a, b)));
    }
  }
}

}  // namespace
