/* travik_math.h - angle wrapping, the wrapped normal density, log-space helpers.
 *
 * Pure functions of doubles: no state, no set-up, any call order.
 */
#ifndef TRAVIK_MATH_H
#define TRAVIK_MATH_H

/* ---- Constants ------------------------------------------------------ */

/* One turn: the double nearest 2*pi. */
constexpr double travik_two_pi = 6.283185307179586;

/* sqrt(travik_two_pi) taken in double arithmetic, one ulp below the double
 * nearest the true sqrt(2*pi); it is the divisor that normalises the density. */
constexpr double travik_sqrt_two_pi = 2.5066282746310002;

/* The uniform density on the circle, the double nearest 1/(2*pi). */
constexpr double travik_uniform_density = 0.15915494309189535;

/* ---- Angles --------------------------------------------------------- */

/* Wraps `angle` (radians) into the closed interval [0, 2*pi] by subtracting,
 * then adding whole turns: 2*pi stays 2*pi, 4*pi gives 2*pi, -2*pi gives 0,
 * -1e-20 gives 2*pi. NaN and infinities give NaN. Angles more than 10 000
 * turns outside the interval are first reduced with fmod, so every call ends
 * in a bounded number of steps. */
double norm_angle(double angle);

/* Density at `angle` of the normal distribution with mean direction `mean`
 * and standard deviation `sigma` wrapped around the circle (all radians).
 * Both angles are wrapped with norm_angle; images of the angle one turn apart
 * are summed until a pass grows the total by no more than 1e-10 of itself.
 * NaN or infinite arguments give NaN; |sigma| > 10 gives the uniform density
 * 1/(2*pi) (negative for a negative sigma); sigma = 0 gives NaN. */
double angular_gaussian(double angle, double mean, double sigma);

/* ---- Log space -------------------------------------------------------- */

/* log(e^a + e^b), computed as a + log(exp(b - a) + 1); `a` is always the
 * reference, the arguments are never swapped, so b - a above ~710 gives +inf. */
double log_add(double a, double b);

/* log(e^a - e^b), computed as a + log(1 - exp(b - a)); -inf when a == b,
 * NaN when b > a. */
double log_sub(double a, double b);

/* log(e^a * e^b) = a + b. */
double log_mul(double a, double b);

/* log(e^a / e^b) = a - b. */
double log_div(double a, double b);

#endif
