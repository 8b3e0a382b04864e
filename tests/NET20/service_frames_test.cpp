// The service frames on a direct line: every request byte for byte with its reply, what makes a
// reply wrong, the echo that only some of the frames drop, and the arguments refused before
// anything goes out.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "service_test_support.h"

namespace {

using servicetest::Bytes;
using servicetest::kInstrument;
using servicetest::OneRequestLine;
using servicetest::ServiceFrameTest;

using Values = std::array<unsigned char, 255>;
using Call = std::function<signed char(Values &values)>;

// Two 0xFF bytes lead in and 0x00 starts the frame. The replies in the table begin with their 0x00
// alone, so this prefix belongs to requests only.
const std::string kPreamble = Bytes({0xFF, 0xFF, 0x00});
const std::string kEnd = Bytes({0x01});

// Builds the expected hexadecimal digits of a long block: Repeat("5A", 60) is the 120 characters
// that 60 values of 0x5A take on the line.
std::string Repeat(const std::string &piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Sixty is the count that brings the request's length byte to 0x01: address, letter, 6 digits of
// first number and count, 120 digits of values and the length byte itself make 129, and 0x80 + 129
// = 0x101, of which the low byte stays.
const std::array<unsigned char, 60> kSixtyValues = [] {
    std::array<unsigned char, 60> values{};
    values.fill(0x5A);
    return values;
}();

// The second value is below 0x10, so the expected "AB01" also proves that each value takes two
// digits, with a leading zero where needed.
const std::array<unsigned char, 2> kTwoValues = {0xAB, 0x01};

// One exchange on the line. The size of `request` is also the number of bytes the peer counts
// before it answers, so a request that comes out too short gets no reply at all.
struct FrameCase {
    const char *what;
    // Gets the test's buffer whether or not the frame reads; calls that store nothing leave the
    // parameter unnamed.
    Call call;
    std::string request;  // the bytes on the line
    std::string reply;    // what the instrument sends back
    bool echo;            // the line returns every byte sent
    signed char result;
    // Empty for frames that read nothing and for failed reads; what the buffer holds is then not
    // checked.
    std::vector<unsigned char> read;  // the values stored by a read
};

// GoogleTest finds this through the argument's namespace and shows the case's name in a failure
// instead of a dump of the object's bytes.
void PrintTo(const FrameCase &c, std::ostream *out) {
    *out << c.what;
}

// Takes the link's set-up and closing from ServiceFrameTest and one row of the table as its
// parameter.
class ServiceFrames : public ServiceFrameTest, public ::testing::WithParamInterface<FrameCase> {};

// Opens the line to a scripted peer, makes the call, then compares three things: the result, the
// bytes the peer heard and the values stored.
TEST_P(ServiceFrames, RequestBytesAndResult) {
    const FrameCase &c = GetParam();
    // The peer counts bytes and does not look for the end byte: the request with 60 values ends in
    // 0x01 0x01, and stopping at the first would answer one byte early.
    OneRequestLine line(c.request.size(), c.reply, c.echo);
    OpenLinkTo(line.Peer());
    Values values{};
    EXPECT_EQ(c.call(values), c.result);
    EXPECT_EQ(line.Peer().Received(c.request.size()), c.request);
    // Only the leading values named by the case are compared; what lies behind them in the buffer
    // is left unchecked.
    for (std::size_t i = 0; i < c.read.size(); ++i) {
        EXPECT_EQ(values[i], c.read[i]) << "value " << i;
    }
}

// The length byte is 0x80 plus the number of bytes after the start byte, itself included and the
// end byte not: address, 'E' and length byte are 3, hence 0x83. Strings built from kPreamble and
// kEnd must stay below them, as objects of one file are initialised from top to bottom.
const std::string kCancelAt5 = kPreamble + Bytes({0x05, 'E', 0x83}) + kEnd;
// The first number goes out as four digits, "1234", and the count as two, "03". With address,
// letter and length byte that is 9 bytes, hence 0x89.
const std::string kReadThree =
    kPreamble + Bytes({kInstrument, 'F'}) + "123403" + Bytes({0x89}) + kEnd;

signed char CancelAt5(Values &) {
    return KVNet20_KasujHaslo(5);
}
signed char ReadThree(Values &v) {
    return KVNet20_PodWeWy(kInstrument, 0x1234, 3, v.data());
}

// Replies follow the requests' length rule: address and length byte alone give 0x82, three values
// add 6 digits for 0x88, and 63 values make 1 + 126 + 1 = 128, so 0x80 + 128 = 0x100 leaves 0x00.
// Result 0 means an accepted reply, 3 a missing or wrong one. The short read carries a correct
// 0x86 for its two values, so its length byte cannot be the reason it fails. Tests are named by
// index, as GoogleTest takes no spaces or punctuation in names.
INSTANTIATE_TEST_SUITE_P(
    OnTheLine, ServiceFrames,
    ::testing::Values(
        FrameCase{"cancelling the password at address 5",
                  CancelAt5,
                  kCancelAt5,
                  Bytes({0x00, 0x05, 0x82, 0x01}),
                  false,
                  0,
                  {}},
        FrameCase{"the default password",
                  [](Values &) { return KVNet20_PodajeHaslo(5); },
                  kPreamble + Bytes({0x05, 'D'}) + "MarqoLuvi" + Bytes({0x8C}) + kEnd,
                  Bytes({0x00, 0x05, 0x82, 0x01}),
                  false,
                  0,
                  {}},
        FrameCase{"no operation",
                  [](Values &) { return KVNet20_NOP(kInstrument); },
                  kPreamble + Bytes({kInstrument, 'H', 0x83}) + kEnd,
                  Bytes({0x00, kInstrument, 0x82, 0x01}),
                  false,
                  0,
                  {}},
        FrameCase{"reading 3 values, digits of either case",
                  ReadThree,
                  kReadThree,
                  Bytes({0x00, kInstrument}) + "0Aff0c" + Bytes({0x88, 0x01}),
                  false,
                  0,
                  {0x0A, 0xFF, 0x0C}},
        FrameCase{"reading 63 values: the reply's length byte is 0x00",
                  [](Values &v) { return KVNet20_PodWeWy(kInstrument, 0, 63, v.data()); },
                  kPreamble + Bytes({kInstrument, 'F'}) + "00003F" + Bytes({0x89}) + kEnd,
                  Bytes({0x00, kInstrument}) + Repeat("7E", 63) + Bytes({0x00, 0x01}), false, 0,
                  std::vector<unsigned char>(63, 0x7E)},
        FrameCase{
            "writing 2 values",
            [](Values &) { return KVNet20_ZapWeWy(kInstrument, 0x00FF, 2, kTwoValues.data()); },
            kPreamble + Bytes({kInstrument, 'G'}) + "00FF02AB01" + Bytes({0x8D}) + kEnd,
            Bytes({0x00, kInstrument, 0x82, 0x01}),
            false,
            0,
            {}},
        FrameCase{
            "writing 60 values: the request's length byte is 0x01",
            [](Values &) { return KVNet20_ZapWeWy(kInstrument, 0x10, 60, kSixtyValues.data()); },
            kPreamble + Bytes({kInstrument, 'G'}) + "00103C" + Repeat("5A", 60) + Bytes({0x01}) +
                kEnd,
            Bytes({0x00, kInstrument, 0x82, 0x01}),
            false,
            0,
            {}},
        FrameCase{"noise before the reply's start byte",
                  CancelAt5,
                  kCancelAt5,
                  Bytes({'x', 0x82, 0x05, 0x00, 0x05, 0x82, 0x01}),
                  false,
                  0,
                  {}},
        FrameCase{"a reply from another address",
                  CancelAt5,
                  kCancelAt5,
                  Bytes({0x00, 0x06, 0x82, 0x01}),
                  false,
                  3,
                  {}},
        FrameCase{"a wrong length byte",
                  CancelAt5,
                  kCancelAt5,
                  Bytes({0x00, 0x05, 0x83, 0x01}),
                  false,
                  3,
                  {}},
        FrameCase{"another byte in place of the end byte",
                  CancelAt5,
                  kCancelAt5,
                  Bytes({0x00, 0x05, 0x82, 0x02}),
                  false,
                  3,
                  {}},
        FrameCase{"no end byte", CancelAt5, kCancelAt5, Bytes({0x00, 0x05, 0x82}), false, 3, {}},
        FrameCase{"no reply", CancelAt5, kCancelAt5, "", false, 3, {}},
        FrameCase{"a read reply with other characters than hex digits",
                  ReadThree,
                  kReadThree,
                  Bytes({0x00, kInstrument}) + "0A0G0C" + Bytes({0x88, 0x01}),
                  false,
                  3,
                  {}},
        FrameCase{"a read reply one value short",
                  ReadThree,
                  kReadThree,
                  Bytes({0x00, kInstrument}) + "0A0B" + Bytes({0x86, 0x01}),
                  false,
                  3,
                  {}},
        // The read does not empty its input: it takes the echo of its own request for the
        // reply, however good the reply behind it.
        FrameCase{"reading on an echoing line",
                  ReadThree,
                  kReadThree,
                  Bytes({0x00, kInstrument}) + "0A0B0C" + Bytes({0x88, 0x01}),
                  true,
                  3,
                  {}}),
    [](const auto &info) { return "case" + std::to_string(info.index); });

// A call that must give 1 without sending. It takes no buffer, since nothing is to be stored.
struct RefusedCase {
    const char *what;
    std::function<signed char()> call;
    int port;  // NrZlaczaRS during the call
};

void PrintTo(const RefusedCase &c, std::ostream *out) {
    *out << c.what;
}

// Each case has one bad argument, or a bad port, with the rest acceptable, so that a refusal can
// only come from the check it is meant for.
std::vector<RefusedCase> RefusedCases() {
    // Static, because the lambdas run long after this function has returned; `[=]` does not copy a
    // static, they use this very array.
    static unsigned char values[255] = {};
    std::vector<RefusedCase> cases;
    // 0 and 1 are also the values of the start and end bytes; all five service calls must refuse
    // both as an address.
    for (const unsigned char address : {0, 1}) {
        cases.push_back({"password", [=] { return KVNet20_PodajeHaslo(address); }, 3});
        cases.push_back({"cancel", [=] { return KVNet20_KasujHaslo(address); }, 3});
        cases.push_back({"no operation", [=] { return KVNet20_NOP(address); }, 3});
        cases.push_back({"read", [=] { return KVNet20_PodWeWy(address, 0, 1, values); }, 3});
        cases.push_back({"write", [=] { return KVNet20_ZapWeWy(address, 0, 1, values); }, 3});
    }
    // The count travels as two hexadecimal digits. Cut to one byte, 256 would become 0 and -1
    // would become 255, so the check has to see the whole int.
    for (const int count : {0, 256, -1}) {
        cases.push_back(
            {"read count", [=] { return KVNet20_PodWeWy(kInstrument, 0, count, values); }, 3});
        cases.push_back(
            {"write count", [=] { return KVNet20_ZapWeWy(kInstrument, 0, count, values); }, 3});
    }
    // Just outside what four hexadecimal digits hold, 0 to 0xFFFF, on either side.
    for (const int first : {-1, 0x10000}) {
        cases.push_back(
            {"read first", [=] { return KVNet20_PodWeWy(kInstrument, first, 1, values); }, 3});
        cases.push_back(
            {"write first", [=] { return KVNet20_ZapWeWy(kInstrument, first, 1, values); }, 3});
    }
    // Address, first number and count are all acceptable here, which leaves the null pointer as
    // the only ground for refusal.
    cases.push_back(
        {"read into nothing", [] { return KVNet20_PodWeWy(kInstrument, 0, 1, nullptr); }, 3});
    cases.push_back(
        {"write from nothing", [] { return KVNet20_ZapWeWy(kInstrument, 0, 1, nullptr); }, 3});
    // The neighbours of the accepted range on both sides. The lambda does not carry the port: the
    // test puts it into the link state before the call.
    for (const int port : {0, 5}) {
        cases.push_back(
            {"no operation off ports 1 to 4", [] { return KVNet20_NOP(kInstrument); }, port});
    }
    return cases;
}

class RefusedArguments : public ServiceFrameTest,
                         public ::testing::WithParamInterface<RefusedCase> {};

// The result 1 sets a refusal apart from the 3 of an unanswered request, and the marker byte then
// proves that the line stayed quiet.
TEST_P(RefusedArguments, GiveOneWithNothingSent) {
    // No frame here comes near 1000 bytes, so the peer stays silent and only listens.
    OneRequestLine line(1000, "");
    OpenLinkTo(line.Peer());
    // Must follow OpenLinkTo, which sets this field to the port it opens.
    KVNet20_StanLacza.NrZlaczaRS = GetParam().port;
    EXPECT_EQ(GetParam().call(), 1);
    // Back to the open port before the marker is written: KVNet20_ComWrtByte is not told a port.
    KVNet20_StanLacza.NrZlaczaRS = servicetest::kServicePort;
    EXPECT_TRUE(NothingSentBefore(line.Peer()));
}

INSTANTIATE_TEST_SUITE_P(BeforeAnythingIsSent, RefusedArguments,
                         ::testing::ValuesIn(RefusedCases()),
                         [](const auto &info) { return "case" + std::to_string(info.index); });

// Needs no server and no open line: the port check must come before the call does anything with
// the link, whatever its type.
TEST_F(ServiceFrameTest, NoOperationOffPortsOneToFourIsRefusedOnTheRelayLinkToo) {
    KVNet20_StanLacza.TypLacza = PolaczeniePrzezKVNetTCP;
    KVNet20_StanLacza.NrZlaczaRS = 5;
    KVNet20_StanLacza.TCP_IleNad = 42;  // a message being gathered: nothing may touch it
    EXPECT_EQ(KVNet20_NOP(kInstrument), 1);
    EXPECT_EQ(KVNet20_StanLacza.TCP_IleNad, 42);
}

}  // namespace
