#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <limits>
#include <string>
#include <vector>

#include "test_support.h"
#include "travik_math.h"
#include "travik_observation.h"

namespace {

using namespace test_support;

// The alphabet in evaluation order and the directions of its first eight.
const char kSymbols[] = "R9U7L1D3*^$";
constexpr int kSymbolCount = 11;
constexpr double kDirections[8] = {0.0,
                                   0.7853981633974483,
                                   1.5707963267948966,
                                   2.356194490192345,
                                   3.141592653589793,
                                   3.9269908169872414,
                                   4.71238898038469,
                                   5.497787143782138};

// Characters without a place in the alphabet, including bytes above 127.
const char kOutside[] = {'A', 'r', 'u', '0', '\0', ' ', '#', '\x7f', '\x80', '\xc3', '\xff'};

// Position of `symbol` in the alphabet; R's position for anything else.
int SymbolIndex(char symbol) {
  for (int k = 0; k < kSymbolCount; ++k)
    if (kSymbols[k] == symbol) return k;
  return 0;
}

// The decoder's log likelihoods written out plainly: the eleven likelihoods
// summed in alphabet order, each divided by the sum, and the log of the
// share added per state.
void PlainLogdist(double* values, int n, double angle, const char* chars) {
  double likelihood[kSymbolCount];
  double sum = 0;
  for (int k = 0; k < kSymbolCount; ++k) {
    likelihood[k] = k < 8 ? angular_gaussian(angle, kDirections[k], 1.0) : kUniform;
    sum = sum + likelihood[k];
  }
  for (int i = 0; i < n; ++i)
    values[i] = values[i] + std::log(likelihood[SymbolIndex(chars[i])] / sum);
}

// The eleven normalised likelihoods at `angle`, in alphabet order.
std::vector<double> Shares(double angle) {
  std::vector<double> values(kSymbolCount, 0.0);
  logdist_given_obs(values.data(), kSymbolCount, angle, kSymbols);
  for (double& v : values) v = std::exp(v);
  return values;
}

// Finite angles of every size; huge ones wrap promptly.
const double kFiniteAngles[] = {0.0,  kTwoPi, -kTwoPi, 2 * kTwoPi, -1e-20, kPi,    kPi / 4,
                                1.0,  -1.0,   3.7,     7.0,        -7.0,   100.25, -1000.5,
                                1e10, -1e10,  1e17,    1e300,      -1e300, kMax,   -kMax};

// ---- char_to_angle ----------------------------------------------------------

TEST(CharToAngle, DirectionsAndCharactersWithoutOne) {
  for (int k = 0; k < 8; ++k) {
    EXPECT_TRUE(SameBits(kDirections[k], char_to_angle(kSymbols[k]))) << kSymbols[k];
    EXPECT_TRUE(SameBits(k * (kPi / 4), kDirections[k])) << kSymbols[k];
  }
  for (char symbol : {'*', '^', '$'}) EXPECT_EQ(0.0, char_to_angle(symbol)) << symbol;
  for (char symbol : kOutside) EXPECT_EQ(0.0, char_to_angle(symbol)) << int(symbol);
}

// ---- prob_obs_given_char ------------------------------------------------------

TEST(ProbObsGivenChar, UniformSymbolsIgnoreTheAngle) {
  const double angles[] = {0.0, 2.0, -7.0, 1e300, -kMax, kInf, -kInf, kNaN};
  for (char symbol : {'*', '^', '$'}) {
    for (double angle : angles) {
      EXPECT_EQ(kUniform, prob_obs_given_char(angle, symbol)) << symbol << " at " << angle;
    }
  }
}

TEST(ProbObsGivenChar, DirectionsUseUnitSigmaWrappedNormal) {
  for (double angle : kFiniteAngles) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << "angle " << angle);
    for (int k = 0; k < 8; ++k) {
      EXPECT_TRUE(SameBits(angular_gaussian(angle, kDirections[k], 1.0),
                           prob_obs_given_char(angle, kSymbols[k])))
          << kSymbols[k];
    }
    // Anything outside the alphabet scores as direction 0.
    for (char symbol : kOutside) {
      EXPECT_TRUE(SameBits(prob_obs_given_char(angle, 'R'), prob_obs_given_char(angle, symbol)))
          << int(symbol);
    }
  }
}

TEST(ProbObsGivenChar, NonFiniteAngleGivesNaNForDirections) {
  for (double angle : {kNaN, kInf, -kInf}) {
    for (char symbol : {'R', 'U', '3', 'Z', '\xff'}) {
      EXPECT_TRUE(std::isnan(prob_obs_given_char(angle, symbol))) << symbol << " at " << angle;
    }
  }
}

// ---- probs_given_obs ----------------------------------------------------------

TEST(ProbsGivenObs, ListedValuesAtAngleZero) {
  double out[2];
  probs_given_obs(0.0, "RR", out, 2);
  EXPECT_EQ(0.5, out[0]);
  EXPECT_EQ(0.5, out[1]);
  probs_given_obs(0.0, "R^", out, 2);
  EXPECT_NEAR(0.714826, out[0], 5e-7);
  EXPECT_NEAR(0.285174, out[1], 5e-7);
  probs_given_obs(0.0, "RL", out, 2);
  EXPECT_NEAR(0.985820, out[0], 5e-7);
  EXPECT_NEAR(0.0141798, out[1], 5e-8);
}

// Normalised over the entries given (a repeat counts twice), summed in order.
TEST(ProbsGivenObs, NormalisesOverTheGivenEntries) {
  const std::string chars = "R9U7L1D3*^$RZ\xff";
  const int n = static_cast<int>(chars.size());
  for (double angle : kFiniteAngles) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << "angle " << angle);
    std::vector<double> out(n);
    probs_given_obs(angle, chars.data(), out.data(), n);
    std::vector<double> expected(n);
    double sum = 0;
    for (int i = 0; i < n; ++i) {
      expected[i] = prob_obs_given_char(angle, chars[i]);
      sum = sum + expected[i];
    }
    double total = 0;
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(SameBits(expected[i] / sum, out[i])) << i;
      total += out[i];
    }
    EXPECT_NEAR(1.0, total, 1e-14);
  }
}

TEST(ProbsGivenObs, WritesExactlyNEntries) {
  const char chars[4] = {'R', 'L', '^', 'U'};  // no terminator
  for (int n : {-1, 0, 2}) {
    double out[4] = {-7.0, -7.0, -7.0, -7.0};
    probs_given_obs(1.0, chars, out, n);
    for (int i = n < 0 ? 0 : n; i < 4; ++i) EXPECT_EQ(-7.0, out[i]) << "n " << n << " i " << i;
    double moved[4] = {-7.0, -7.0, -7.0, -7.0};
    probs_given_obs(0.0, 1.0, chars, moved, n);
    for (int i = n < 0 ? 0 : n; i < 4; ++i) EXPECT_EQ(-7.0, moved[i]) << "n " << n << " i " << i;
  }
}

TEST(ProbsGivenObs, NonFiniteAngle) {
  for (double angle : {kNaN, kInf, -kInf}) {
    SCOPED_TRACE(testing::Message() << "angle " << angle);
    double out[2];
    probs_given_obs(angle, "RU", out, 2);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_TRUE(std::isnan(out[1]));
    // One direction symbol spoils the sum for every entry.
    probs_given_obs(angle, "R^", out, 2);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_TRUE(std::isnan(out[1]));
    // Uniform symbols need no angle.
    probs_given_obs(angle, "^$", out, 2);
    EXPECT_EQ(0.5, out[0]);
    EXPECT_EQ(0.5, out[1]);
  }
}

TEST(ProbsGivenObsDisplacement, AgreesWithAngleForm) {
  struct Case {
    double dx, dy, angle;
  };
  const Case cases[] = {
      {0.0, 1.0, kPi / 2},       // up
      {0.0, -1.0, 3 * kPi / 2},  // down: atan2 gives -pi/2, wrapped inside the density
      {-1.0, 0.0, kPi},          // left
      {1.0, 0.0, 0.0},           // right
      {2.0, 2.0, kPi / 4},      {-3.0, 3.0, 3 * kPi / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dy " << c.dy);
    double by_angle[kSymbolCount];
    double by_move[kSymbolCount];
    probs_given_obs(c.angle, kSymbols, by_angle, kSymbolCount);
    probs_given_obs(c.dx, c.dy, kSymbols, by_move, kSymbolCount);
    for (int k = 0; k < kSymbolCount; ++k) EXPECT_NEAR(by_angle[k], by_move[k], 1e-15) << k;
  }
}

// The angle is atan2(dy, dx) exactly as returned, in (-pi, pi], not wrapped
// first; infinite components still have a direction.
TEST(ProbsGivenObsDisplacement, UsesAtan2OfDyDx) {
  struct Case {
    double dx, dy;
  };
  const Case cases[] = {{0.0, 1.0},   {0.0, -1.0},  {-1.0, 0.0},     {-1.0, -0.0}, {0.0, 0.0},
                        {3.0, -4.0},  {-3.0, -4.0}, {1e300, 1e-300}, {kMax, kMax}, {kInf, kInf},
                        {-kInf, 1.0}, {1.0, -kInf}, {kNaN, 1.0},     {1.0, kNaN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dx " << c.dx << " dy " << c.dy);
    double by_angle[kSymbolCount];
    double by_move[kSymbolCount];
    probs_given_obs(std::atan2(c.dy, c.dx), kSymbols, by_angle, kSymbolCount);
    probs_given_obs(c.dx, c.dy, kSymbols, by_move, kSymbolCount);
    for (int k = 0; k < kSymbolCount; ++k) EXPECT_TRUE(SameBits(by_angle[k], by_move[k])) << k;
  }
}

// ---- logdist_given_obs ----------------------------------------------------------

TEST(LogdistGivenObs, ListedSharesAtZeroAndPi) {
  struct Share {
    double value, tolerance;  // half a unit in the last listed digit
  };
  const Share at_zero[kSymbolCount] = {{0.22788, 5e-6},  {0.16740, 5e-6},   {0.066364, 5e-7},
                                       {0.014298, 5e-7}, {0.0032777, 5e-8}, {0.014298, 5e-7},
                                       {0.066364, 5e-7}, {0.16740, 5e-6},   {0.090909, 5e-7},
                                       {0.090909, 5e-7}, {0.090909, 5e-7}};
  // At pi the directions mirror: L takes R's share, 7 and 1 take 9's and 3's.
  const int mirror[kSymbolCount] = {4, 3, 2, 1, 0, 7, 6, 5, 8, 9, 10};
  const std::vector<double> zero = Shares(0.0);
  const std::vector<double> pi = Shares(kPi);
  for (int k = 0; k < kSymbolCount; ++k) {
    EXPECT_NEAR(at_zero[k].value, zero[k], at_zero[k].tolerance) << kSymbols[k] << " at 0";
    EXPECT_NEAR(at_zero[mirror[k]].value, pi[k], at_zero[mirror[k]].tolerance)
        << kSymbols[k] << " at pi";
  }
  // -2*pi wraps to 0 exactly; 2*pi stays 2*pi and agrees to the last bits.
  const std::vector<double> minus_turn = Shares(-kTwoPi);
  const std::vector<double> turn = Shares(kTwoPi);
  for (int k = 0; k < kSymbolCount; ++k) {
    EXPECT_TRUE(SameBits(zero[k], minus_turn[k])) << kSymbols[k];
    EXPECT_NEAR(zero[k], turn[k], 1e-15) << kSymbols[k];
  }
}

// Taking each share's log once per call must not change a single bit against
// the log taken per state.
TEST(LogdistGivenObs, MatchesPlainFormulaBitForBit) {
  const std::string chars = std::string("R9U7L1D3*^$") + "$^*3D1L7U9R" + "RRL^" + "A0r" +
                            std::string(1, '\0') + "\x80\xff";
  const int n = static_cast<int>(chars.size());
  std::vector<double> angles(std::begin(kFiniteAngles), std::end(kFiniteAngles));
  for (int i = 0; i <= 400; ++i) angles.push_back(-4 * kTwoPi + i * (8 * kTwoPi / 400));
  for (double angle : {kNaN, kInf, -kInf}) angles.push_back(angle);
  for (double angle : angles) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << "angle " << angle);
    std::vector<double> values(n);
    for (int i = 0; i < n; ++i) values[i] = i % 3 == 0 ? -1e9 : -0.37 * i;
    std::vector<double> expected = values;
    logdist_given_obs(values.data(), n, angle, chars.data());
    PlainLogdist(expected.data(), n, angle, chars.data());
    for (int i = 0; i < n; ++i) EXPECT_TRUE(SameBits(expected[i], values[i])) << "state " << i;
  }
}

// Regression: indexing the table with a plain (signed) char reads before it
// for bytes 128-255. Every byte outside the alphabet scores as R.
TEST(LogdistGivenObs, EveryByteOutsideTheAlphabetScoresAsR) {
  char chars[256];
  for (int b = 0; b < 256; ++b) chars[b] = static_cast<char>(b);
  for (double angle : {0.0, 2.0, 4.5, -1e300}) {
    SCOPED_TRACE(testing::Message() << "angle " << angle);
    std::vector<double> values(256, 0.0);
    logdist_given_obs(values.data(), 256, angle, chars);
    std::vector<double> expected(256, 0.0);
    PlainLogdist(expected.data(), 256, angle, chars);
    for (int b = 0; b < 256; ++b) EXPECT_TRUE(SameBits(expected[b], values[b])) << "byte " << b;
  }
}

TEST(LogdistGivenObs, UniformSymbolsGainLogOfOneEleventh) {
  const double expected = -std::log(11.0);
  EXPECT_NEAR(-2.3978952728, expected, 5e-11);
  const char uniform[3] = {'*', '^', '$'};
  for (double angle : kFiniteAngles) {
    double values[3] = {0.0, 0.0, 0.0};
    logdist_given_obs(values, 3, angle, uniform);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(expected, values[k], 1e-13) << uniform[k] << " at " << angle;
  }
}

TEST(LogdistGivenObs, CountAndRepetition) {
  const char chars[4] = {'R', '^', 'L', '$'};
  for (int n : {0, -5}) {
    double values[4] = {-1e9, 0.0, -2.5, 3.0};
    logdist_given_obs(values, n, 1.0, chars);
    EXPECT_EQ(-1e9, values[0]);
    EXPECT_EQ(0.0, values[1]);
    EXPECT_EQ(-2.5, values[2]);
    EXPECT_EQ(3.0, values[3]);
  }
  // Only the first n scores change.
  double values[4] = {0.0, 0.0, 0.0, 0.0};
  logdist_given_obs(values, 2, 1.3, chars);
  EXPECT_EQ(0.0, values[2]);
  EXPECT_EQ(0.0, values[3]);
  // A second call with the same angle adds the same amount again.
  const double once[2] = {values[0], values[1]};
  logdist_given_obs(values, 2, 1.3, chars);
  EXPECT_EQ(2 * once[0], values[0]);
  EXPECT_EQ(2 * once[1], values[1]);
}

TEST(LogdistGivenObs, NonFiniteAngleMakesEveryScoreNaN) {
  const char chars[5] = {'R', '^', '$', '*', 'Z'};
  for (double angle : {kNaN, kInf, -kInf}) {
    double values[5] = {0.0, -1e9, 1.0, 2.0, 3.0};
    logdist_given_obs(values, 5, angle, chars);
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(std::isnan(values[k])) << chars[k] << " at " << angle;
  }
}

}  // namespace
