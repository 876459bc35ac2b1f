#include "travik_observation.h"

#include <cmath>

#include "travik_math.h"

namespace {

constexpr int alphabet_size = 11;

// Stored directions of R 9 U 7 L 1 D 3: the doubles nearest k*pi/4.
constexpr double directions[] = {0.0,
                                 0.7853981633974483,
                                 1.5707963267948966,
                                 2.356194490192345,
                                 3.141592653589793,
                                 3.9269908169872414,
                                 4.71238898038469,
                                 5.497787143782138};
constexpr int direction_count = sizeof directions / sizeof directions[0];

// The wrapped normal's spread about every direction, in radians.
constexpr double direction_sigma = 1.0;

bool is_uniform(char symbol) { return symbol == '*' || symbol == '^' || symbol == '$'; }

}  // namespace

double char_to_angle(char symbol) {
  for (int k = 0; k < direction_count; ++k)
    if (travik_alphabet[k] == symbol) return directions[k];
  return 0.0;
}

double prob_obs_given_char(double angle, char symbol) {
  if (is_uniform(symbol)) return travik_uniform_density;
  return angular_gaussian(angle, char_to_angle(symbol), direction_sigma);
}

void probs_given_obs(double angle, const char* chars, double* out, int n) {
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    out[i] = prob_obs_given_char(angle, chars[i]);
    sum = sum + out[i];
  }
  for (int i = 0; i < n; ++i) out[i] = out[i] / sum;
}

void probs_given_obs(double dx, double dy, const char* chars, double* out, int n) {
  probs_given_obs(std::atan2(dy, dx), chars, out, n);
}

void log_shares_given_obs(double angle, double* log_shares) {
  double likelihood[alphabet_size];
  double sum = 0;
  for (int k = 0; k < alphabet_size; ++k) {
    likelihood[k] = prob_obs_given_char(angle, travik_alphabet[k]);
    sum = sum + likelihood[k];
  }
  // Characters outside the alphabet score as direction 0, like R.
  const double log_share_r = std::log(likelihood[0] / sum);
  for (int c = 0; c < 256; ++c) log_shares[c] = log_share_r;
  for (int k = 1; k < alphabet_size; ++k)
    log_shares[static_cast<unsigned char>(travik_alphabet[k])] = std::log(likelihood[k] / sum);
}

void logdist_given_obs(double* values, int n, double angle, const char* chars) {
  // The log of each normalised value is the same for every state that
  // carries the symbol, so it is taken once per call.
  double log_shares[256];
  log_shares_given_obs(angle, log_shares);
  for (int k = 0; k < n; ++k)
    values[k] = values[k] + log_shares[static_cast<unsigned char>(chars[k])];
}
