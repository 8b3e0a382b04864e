// Values halfway between two tenths, as both of the program's writers put them in their files:
// the data-file line (a float from the meter) and the configuration file (a double setting).
// Both round an exact half away from zero, and every other value to the nearer tenth.
#include "app_test_support.h"

#include "app/app_state.h"
#include "app/config_writer.h"
#include "app/data_file_lines.h"
#include "narzed/KVNarzed.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct HalfCase {
    double value;
    const char *text;
};

// Exact halves in binary (x.25, x.75) and decimal halves that binary holds a little above or
// below (0.05, 1e6 + 0.05): each goes where its true value says, a true half away from zero.
const HalfCase kHalves[] = {
    {2.25, "2.3"},
    {-2.25, "-2.3"},
    {0.25, "0.3"},
    {-0.25, "-0.3"},
    {0.75, "0.8"},
    {-0.75, "-0.8"},
    {0.05, "0.1"},
    {-0.05, "-0.1"},
    {1e6 + 0.05, "1000000.1"},
    {-1e6 - 0.05, "-1000000.1"},
    {1e6 + 0.25, "1000000.3"},
    {12.46, "12.5"},
    {-2.04, "-2.0"},
    {0.0, "0.0"},
};

TEST(OneDecimal, TheDataFileLineRoundsHalvesAwayFromZero) {
    for (const HalfCase &c : kHalves) {
        // The meter sends floats: each case is taken as the float nearest to it.
        std::array<char, kDataFileLineSize> line{};
        Fun_FormatDataFileLine("t", static_cast<float>(c.value), 1, line.data());
        EXPECT_EQ(std::string(line.data()), std::string("\nt \t") + c.text + " \t1 \t") << c.value;
    }
}

// Meters send their samples as raw bit patterns. One that is no number is written as the C
// library prints it, never as a value (it used to be "0.0", a measurement of zero).
TEST(OneDecimal, ASampleThatIsNoNumberIsWrittenAsTheCLibraryPrintsIt) {
    struct PatternCase {
        std::uint32_t bits;
        const char *text;
    };
    const PatternCase cases[] = {
        {0x7FC00000u, "nan"},
        {0xFFC00000u, "-nan"},
        {0xFFFFFFFFu, "-nan"},
        {0x7F800001u, "nan"},  // a signalling NaN
        {0x7F800000u, "inf"},
        {0xFF800000u, "-inf"},
        {0x7F7FFFFFu, "340282346638528859811704183484516925440.0"},  // the largest float
    };
    for (const PatternCase &c : cases) {
        std::array<char, kDataFileLineSize> line{};
        Fun_FormatDataFileLine("t", std::bit_cast<float>(c.bits), 4, line.data());
        EXPECT_EQ(std::string(line.data()), std::string("\nt \t") + c.text + " \t4 \t") << c.bits;
    }
}

class OneDecimalInConfiguration : public apptest::ScratchTest {};

TEST_F(OneDecimalInConfiguration, TheConfigurationRoundsHalvesAwayFromZero) {
    const std::string path = Scratch("GKM72.kfg").string();
    std::strcpy(KatalogDanych, Scratch().c_str());
    for (const HalfCase &c : kHalves) {
        DisplayRange_UpperValue = c.value;
        DisplayRange_LowerValue = -c.value;
        ASSERT_EQ(ZapiszZbiorKonfiguracyjny(path.c_str()), 0);
        const std::vector<std::string> lines = apptest::SplitLines(apptest::ReadBytes(path));
        ASSERT_EQ(lines.size(), 22u);
        EXPECT_EQ(lines[15], std::string("# DisplayRange_UpperValue ") + c.text) << c.value;
        const std::string negated = c.text[0] == '-' ? std::string(c.text + 1)
                                    : c.value == 0.0 ? std::string("-0.0")
                                                     : "-" + std::string(c.text);
        EXPECT_EQ(lines[18], "# DisplayRange_LowerValue " + negated) << c.value;
    }
}

}  // namespace
