// SPDX-License-Identifier: GPL-3.0-or-later
#include "synth/PortableMath.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{

/** An MPFR number that frees itself. */
class BigFloat
{
public:
    explicit BigFloat (mpfr_prec_t precision) { mpfr_init2 (value, precision); }
    ~BigFloat() { mpfr_clear (value); }
    BigFloat (const BigFloat&) = delete;
    BigFloat& operator= (const BigFloat&) = delete;

    mpfr_ptr get() { return value; }

private:
    mpfr_t value;
};

/** Far more precision than a double's 53 bits, so that the error measured is the function's. */
constexpr mpfr_prec_t referencePrecision = 160;

/** The distance of got from the exact value, in ULPs of a double at the exact value (subnormal
    spacing below the normal range). */
double errorInUlps (double got, mpfr_ptr exact)
{
    BigFloat difference (referencePrecision);
    mpfr_sub_d (difference.get(), exact, got, MPFR_RNDN);
    // Zero has no exponent of its own (MPFR gives it a sentinel far below any other): there the spacing
    // is the smallest subnormal's.
    const long exponent = mpfr_zero_p (exact) ? -1074L : std::max<long> (mpfr_get_exp (exact) - 53, -1074);
    mpfr_mul_2si (difference.get(), difference.get(), -exponent, MPFR_RNDN);
    return std::fabs (mpfr_get_d (difference.get(), MPFR_RNDN));
}

struct WorstCase
{
    double ulps = 0.0;
    double argument = 0.0;
};

/** The largest error of a double function over a set of arguments, against MPFR's value. */
WorstCase worstError (const std::vector<double>& arguments, const std::function<double (double)>& function,
                      const std::function<void (mpfr_ptr, mpfr_ptr)>& reference)
{
    WorstCase worst;
    BigFloat argument (53);
    BigFloat exact (referencePrecision);

    for (const double x : arguments)
    {
        mpfr_set_d (argument.get(), x, MPFR_RNDN);
        reference (exact.get(), argument.get());
        const double ulps = errorInUlps (function (x), exact.get());
        if (ulps > worst.ulps)
            worst = {ulps, x};
    }
    return worst;
}

void report (const std::string& name, const WorstCase& worst)
{
    std::cout << name << ": worst error " << worst.ulps << " ULP at " << std::hexfloat << worst.argument
              << std::defaultfloat << '\n';
    testing::Test::RecordProperty (name + "_worst_ulps", std::to_string (worst.ulps));
}

/** Uniform arguments in [low, high) from a printed seed, plus the given ones. */
std::vector<double> arguments (double low, double high, std::vector<double> chosen)
{
    const std::uint64_t seed = 0x5EEDu;
    std::cout << "seed " << seed << '\n';
    std::mt19937_64 random (seed);
    std::uniform_real_distribution<double> uniform (low, high);

    for (int i = 0; i < 400000; ++i)
        chosen.push_back (uniform (random));
    return chosen;
}

/** Arguments close to a point on both sides: point ± 2^-k for k = 1..60. */
void addNear (std::vector<double>& to, double point)
{
    for (int k = 1; k <= 60; ++k)
    {
        to.push_back (point + std::ldexp (1.0, -k));
        to.push_back (point - std::ldexp (1.0, -k));
    }
}

TEST (PortableMath, sinOfTurnsIsWithinOneUlpOverAWholeTurnAndBeyond)
{
    std::vector<double> chosen{0.0,  0.125, 0.25, 0.375, 0.5,       0.625,
                               0.75, 0.875, -0.3, 1.7,   1234.5678, -98765.4321};
    for (const double point : {0.0, 0.125, 0.25, 0.5, 0.75, 1.0})
        addNear (chosen, point);
    auto samples = arguments (0.0, 1.0, chosen);

    const auto worst = worstError (samples, velm::portable::sinOfTurns,
                                   [] (mpfr_ptr y, mpfr_ptr x) { mpfr_sinu (y, x, 1, MPFR_RNDN); });
    report ("sinOfTurns", worst);
    EXPECT_LT (worst.ulps, 1.0);

    EXPECT_EQ (velm::portable::sinOfTurns (0.25), 1.0);
    EXPECT_EQ (velm::portable::sinOfTurns (0.5), 0.0);
}

TEST (PortableMath, expIsWithinOneUlpFromUnderflowToOverflow)
{
    std::vector<double> chosen{0.0,    -0.0,   1.0,     -1.0,    708.0,   -708.0,
                               709.78, -745.0, -6.0e-5, 0x1p-30, -0x1p-30};
    addNear (chosen, 0.0);
    auto samples = arguments (-745.13, 709.78, chosen);
    std::mt19937_64 random (7);
    std::uniform_real_distribution<double> small (-1.0, 1.0);
    for (int i = 0; i < 200000; ++i)
        samples.push_back (small (random) * std::ldexp (1.0, -static_cast<int> (random() % 40)));

    const auto worst = worstError (samples, velm::portable::exp,
                                   [] (mpfr_ptr y, mpfr_ptr x) { mpfr_exp (y, x, MPFR_RNDN); });
    report ("exp", worst);
    EXPECT_LT (worst.ulps, 1.0);

    EXPECT_EQ (velm::portable::exp (0.0), 1.0);
    EXPECT_EQ (velm::portable::exp (710.0), std::numeric_limits<double>::infinity());
    EXPECT_EQ (velm::portable::exp (-746.0), 0.0);
    EXPECT_TRUE (std::isnan (velm::portable::exp (std::nan (""))));
}

TEST (PortableMath, tanIsWithinOneUlpOverTheWholePrincipalBranch)
{
    constexpr double halfPi = 1.5707963267948966;
    std::vector<double> chosen{0.0,
                               0.6744,
                               -0.6744,
                               0.7853981633974483,
                               -0.7853981633974483,
                               std::nextafter (halfPi, 0.0),
                               -std::nextafter (halfPi, 0.0)};
    for (const double point : {0.0, 0.6744, 0.7853981633974483, halfPi, -halfPi})
        addNear (chosen, point);
    auto samples = arguments (-halfPi, halfPi, chosen);
    samples.erase (
        std::remove_if (samples.begin(), samples.end(), [] (double x) { return !(std::fabs (x) < halfPi); }),
        samples.end());

    const auto worst = worstError (samples, velm::portable::tan,
                                   [] (mpfr_ptr y, mpfr_ptr x) { mpfr_tan (y, x, MPFR_RNDN); });
    report ("tan", worst);
    EXPECT_LT (worst.ulps, 1.0);
}

TEST (PortableMath, twoToTwelfthsIsCorrectlyRoundedOverEightyOctavesEachWay)
{
    BigFloat exponent (referencePrecision);
    BigFloat exact (53);

    for (int twelfths = -960; twelfths <= 960; ++twelfths)
    {
        mpfr_set_si (exponent.get(), twelfths, MPFR_RNDN);
        mpfr_div_ui (exponent.get(), exponent.get(), 12, MPFR_RNDN);
        mpfr_exp2 (exact.get(), exponent.get(), MPFR_RNDN);
        ASSERT_EQ (velm::portable::twoToTwelfths (twelfths), mpfr_get_d (exact.get(), MPFR_RNDN))
            << twelfths << " twelfths";
    }
}

std::uint32_t bitsOf (float x)
{
    std::uint32_t bits = 0;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

float floatOf (std::uint32_t bits)
{
    float x = 0.0f;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

/** tanh x rounded to the nearest float by MPFR, with a float's exponent range. */
float correctlyRoundedTanh (float x)
{
    const auto savedMin = mpfr_get_emin();
    const auto savedMax = mpfr_get_emax();
    mpfr_set_emin (-148);
    mpfr_set_emax (128);
    BigFloat argument (24);
    BigFloat result (24);
    mpfr_set_flt (argument.get(), x, MPFR_RNDN);
    const int direction = mpfr_tanh (result.get(), argument.get(), MPFR_RNDN);
    mpfr_subnormalize (result.get(), direction, MPFR_RNDN);
    const float rounded = mpfr_get_flt (result.get(), MPFR_RNDN);
    mpfr_set_emin (savedMin);
    mpfr_set_emax (savedMax);
    return rounded;
}

/** The correctly rounded tanh of x: the long double tanh, far more precise than a float, decides
    wherever it lies clearly to one side of a rounding boundary, and MPFR (slower by a hundred
    times) wherever it does not. */
float referenceTanh (float x)
{
    const long double value = tanhl (static_cast<long double> (x));
    // A relative margin far above tanhl's own error of a few ULPs of a long double.
    constexpr long double margin = 0x1p-50L;
    const auto rounded = static_cast<float> (value);
    if (static_cast<float> (value * (1.0L + margin)) == rounded &&
        static_cast<float> (value * (1.0L - margin)) == rounded)
        return rounded;
    return correctlyRoundedTanh (x);
}

/** One of the parts into which the positive floats are cut, so that ctest runs them side by side. */
class TanhOverEveryFloat : public testing::TestWithParam<int>
{
public:
    static constexpr int parts = 16;
};

TEST_P (TanhOverEveryFloat, isCorrectlyRoundedAndOdd)
{
    // Every float from +0 to +infinity, and its negative.
    constexpr std::uint64_t positiveCount = 0x7F800001u;
    const std::uint64_t first = positiveCount * static_cast<std::uint64_t> (GetParam()) / parts;
    const std::uint64_t last = positiveCount * static_cast<std::uint64_t> (GetParam() + 1) / parts;
    std::uint64_t wrong = 0;
    std::uint64_t notOdd = 0;

    for (std::uint64_t bits = first; bits < last; ++bits)
    {
        const float x = floatOf (static_cast<std::uint32_t> (bits));
        const float got = velm::portable::tanh (x);
        if (bitsOf (got) != bitsOf (referenceTanh (x)))
        {
            if (wrong++ < 10)
                ADD_FAILURE() << std::hexfloat << "tanh(" << x << ") gave " << got
                              << ", correctly rounded is " << referenceTanh (x);
        }
        if (bitsOf (velm::portable::tanh (-x)) != (bitsOf (got) ^ 0x80000000u) && notOdd++ < 10)
            ADD_FAILURE() << std::hexfloat << "tanh(-" << x << ") is not -tanh(" << x << ")";
    }
    EXPECT_EQ (wrong, 0u);
    EXPECT_EQ (notOdd, 0u);
}

INSTANTIATE_TEST_SUITE_P (Parts, TanhOverEveryFloat, testing::Range (0, TanhOverEveryFloat::parts));

TEST (PortableMath, tanhOfNotANumberIsNotANumber)
{
    EXPECT_TRUE (std::isnan (velm::portable::tanh (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (velm::portable::tanh (-std::numeric_limits<float>::quiet_NaN())));
}

TEST (PortableMath, theReferenceTanhAgreesWithMpfrWhereverItIsSure)
{
    // The fast reference above stands in for MPFR over two billion floats; here the two meet over
    // a spread of them, hard cases near the rounding boundaries among them.
    std::mt19937 random (11);
    for (int i = 0; i < 200000; ++i)
    {
        const float x =
            floatOf (0x39000000u + static_cast<std::uint32_t> (random() % (0x41200000u - 0x39000000u)));
        ASSERT_EQ (bitsOf (referenceTanh (x)), bitsOf (correctlyRoundedTanh (x))) << std::hexfloat << x;
    }
}

} // namespace
