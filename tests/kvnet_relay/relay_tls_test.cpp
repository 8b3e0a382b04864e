// The real kvnet-relay in TLS with client certificates, reached with the run-time's TCP client
// in TLS: the station that shows a certificate of the relay's CA is served and logged by name;
// a plain client, a certificate of another CA, an expired one or none are refused, and the
// client says why; the client refuses a relay it cannot trust; a client that never finishes its
// handshake is sent away without holding anyone up; the library polls the coordinator simulator
// through a TLS relay.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "NET20/KVNet20.h"
#include "platform/platform.h"
#include "platform/test_seams.h"
#include "relay_test_frames.h"
#include "tests/support/pty_peer.h"
#include "tests/support/relay_client.h"
#include "tests/support/relay_peer.h"
#include "tests/support/relay_process.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/simulator_process.h"
#include "tests/support/test_certificates.h"
#include "tests/support/text_files.h"

namespace {

using relaytest::EchoingLine;
using relaytest::Framed;
using relaytest::Has;
using relaytest::kWait;
using relaytest::Packet;

using testsupport::CertificateFiles;
using testsupport::PtyPeer;
using testsupport::RawRelayClient;
using testsupport::RelayProcess;

// Suite-wide certificates live in static members: SetUpTestSuite makes them once, and the tests
// only read them through Certificates(), TlsOptions() and the two extra servers. RefusedStations
// inherits the same static set-up, so it runs again for that suite and assigns all of them anew
// after this suite has torn its own down.
class TlsRelay : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testsupport::ScratchFolder("gkm72-relay-tls");
        certificates_ = new testsupport::TestCertificates;
        made_ =
            certificates_->Make(folder_->Path("certificates")) &&
            certificates_->Issue({"elsewhere", "elsewhere.example", "DNS:elsewhere.example", true},
                                 certificates_->authority, &elsewhere_) &&
            certificates_->Issue({"expired-server", "localhost", "IP:127.0.0.1", true, -1},
                                 certificates_->authority, &expiredServer_);
    }
    static void TearDownTestSuite() {
        delete certificates_;
        delete folder_;
    }
    // A failure while the certificates were made is kept in made_ and reported here, for each
    // test; a fatal failure in SetUp also keeps the test's body from running.
    void SetUp() override { ASSERT_TRUE(made_) << certificates_->Problem(); }

    static const testsupport::TestCertificates &Certificates() { return *certificates_; }

    // The relay's TLS options with `server` as its certificate.
    static std::vector<std::string> TlsOptions(const CertificateFiles &server) {
        // The client CA is the suite's authority whatever `server` is, so a test that changes the
        // relay's certificate leaves the judging of stations as it was. The three options belong
        // together: the relay exits with 2 when one is missing, as
        // TlsOptionsGoTogetherAndFilesMustLoad checks.
        return {"--tls-cert",      server.certificate.string(),
                "--tls-key",       server.key.string(),
                "--tls-client-ca", certificates_->authority.certificate.string()};
    }

    static testsupport::ScratchFolder *folder_;
    static testsupport::TestCertificates *certificates_;
    static CertificateFiles elsewhere_;
    static CertificateFiles expiredServer_;
    static bool made_;
};

testsupport::ScratchFolder *TlsRelay::folder_ = nullptr;
testsupport::TestCertificates *TlsRelay::certificates_ = nullptr;
CertificateFiles TlsRelay::elsewhere_;
CertificateFiles TlsRelay::expiredServer_;
bool TlsRelay::made_ = false;

// The run-time's TCP client in TLS to the relay at 127.0.0.1.
class TlsClient {
public:
    // Connects at once, and a failure shows only in Connected() and Why(). A null `own` is the
    // station without a certificate. `settings` holds bare pointers into `ca` and the two local
    // strings, so those have to live until the connect call has returned.
    TlsClient(int port, const std::string &ca, const CertificateFiles *own) {
        const std::string certificate = own != nullptr ? own->certificate.string() : "";
        const std::string key = own != nullptr ? own->key.string() : "";
        const TcpTlsSettings settings{ca.c_str(), certificate.c_str(), key.c_str()};
        result_ =
            ConnectToTCPServerTls(&handle_, port, "127.0.0.1", &settings, nullptr, nullptr, 5000);
        // Copied straight after the connect, so that Why() keeps the reason of this attempt
        // whatever TCP calls follow.
        why_ = GetTCPSystemErrorString();
    }
    ~TlsClient() {
        // The handle counts only after a successful connect. Tests that look for the station's
        // leaving in the relay's log must let this destructor run before they stop the relay.
        if (result_ == TCP_OK) DisconnectFromTCPServer(handle_);
    }
    bool Connected() const { return result_ == TCP_OK; }
    const std::string &Why() const { return why_; }

    // Sends `message` and reads one whole reply (letter, four digits, content).
    std::string Exchange(const std::string &message) {
        // A short write counts as a failure. The text returned can equal no packet, so the
        // caller's EXPECT_EQ fails and shows what went wrong.
        if (ClientTCPWrite(handle_, message.data(), static_cast<int>(message.size()), 2000) !=
            static_cast<int>(message.size())) {
            return "write failed";
        }
        std::string reply;
        // First the five bytes of the header, then the header plus the length it gives. For
        // "b0003RF1" the loop wants 5, reads "0003" as 3, and goes on until it has 8.
        std::size_t wanted = 5;
        char chunk[2048];
        while (reply.size() < wanted) {
            // Never asks for more than is still wanted: the first reads cannot run past the
            // header, and nothing of a later reply is swallowed.
            const int got = ClientTCPRead(
                handle_, chunk, static_cast<int>(std::min(sizeof chunk, wanted - reply.size())),
                2000);
            // Time-out, error and close all end here. What had arrived stays in front of the code,
            // so a failed comparison shows how far the reply got.
            if (got <= 0) return reply + "<read " + std::to_string(got) + ">";
            reply.append(chunk, static_cast<std::size_t>(got));
            // True once per reply, because the reads stop exactly at the header's end. With a
            // length of 0 `wanted` stays 5 and the loop is over; digits that are not hexadecimal
            // make stoul throw.
            if (reply.size() == 5) wanted = 5 + std::stoul(reply.substr(1, 4), nullptr, 16);
        }
        return reply;
    }

private:
    unsigned handle_ = 0;
    int result_ = TCP_CONNECT_FAILED;
    std::string why_;
};

TEST_F(TlsRelay, StationWithACertificateOfTheCaIsServedAndLoggedByName) {
    EchoingLine line(TlsOptions(Certificates().server));
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    {
        TlsClient station(line.port, Certificates().authority.certificate.string(),
                          &Certificates().client);
        ASSERT_TRUE(station.Connected()) << station.Why();
        EXPECT_EQ(station.Exchange(Packet("F1")), Packet("RF1"));
        // The longest frame, so that a reply spans TLS records and reads.
        const std::string longest(1018, '5');
        // The instrument puts "R" in front, so the content is 1019 characters (0x03FB) and
        // Exchange collects 1024 bytes with the header.
        EXPECT_EQ(station.Exchange(Packet(longest)), Packet("R" + longest));
    }
    // The station has gone out of scope by now, so its leaving can be in the log. Stop() waits for
    // the relay's exit before it reads stderr.
    const std::string log = line.Stop();
    EXPECT_TRUE(Has(log, "connected from 127.0.0.1:") && Has(log, "CN=gkm72 station")) << log;
    EXPECT_TRUE(Has(log, "left")) << log;
}

TEST_F(TlsRelay, PlainClientIsRefused) {
    EchoingLine line(TlsOptions(Certificates().server));
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    RawRelayClient plain(line.port);
    plain.Send(Packet("F1"));
    EXPECT_TRUE(plain.ClosedByRelay());
    const std::string log = line.Stop();
    EXPECT_TRUE(Has(log, "refused 127.0.0.1:") && Has(log, "TLS handshake failed")) << log;
    // The frame was sent before the refusal, yet none of it may have reached the instrument.
    EXPECT_TRUE(line.instrument.Received().empty());
}

struct RefusedStation {
    const char *name;
    // A function rather than a pointer to the files: gtest builds the parameters before
    // SetUpTestSuite has made any certificate, so the choice has to wait until the test runs.
    const CertificateFiles *(*certificate)(const testsupport::TestCertificates &);
    const char *clientReason;  // in GetTCPSystemErrorString
    const char *relayReason;   // in the relay's log
};

// gtest finds this by its name and prints the case with it; otherwise it would dump the struct's
// bytes.
void PrintTo(const RefusedStation &c, std::ostream *out) {
    *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in ::testing::Test a
// second time, beside the one TlsRelay already has.
class RefusedStations : public TlsRelay, public ::testing::WithParamInterface<RefusedStation> {};

TEST_P(RefusedStations, AreRefusedWithTheReasonOnBothSides) {
    EchoingLine line(TlsOptions(Certificates().server));
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    {
        TlsClient station(line.port, Certificates().authority.certificate.string(),
                          GetParam().certificate(Certificates()));
        // The refusal has to come out of the connect call itself: the test writes nothing, and
        // Why() was taken in the constructor.
        EXPECT_FALSE(station.Connected());
        EXPECT_TRUE(Has(station.Why(), "refused this client's certificate") &&
                    Has(station.Why(), GetParam().clientReason))
            << station.Why();
    }
    const std::string log = line.Stop();
    EXPECT_TRUE(Has(log, "refused 127.0.0.1:") && Has(log, GetParam().relayReason)) << log;
    EXPECT_FALSE(Has(log, "connected from")) << log;
    EXPECT_TRUE(line.instrument.Received().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedStations,
    ::testing::Values(RefusedStation{"otherCa", [](const auto &c) { return &c.otherClient; },
                                     "unknown ca", "unable to get local issuer certificate"},
                      RefusedStation{"expired", [](const auto &c) { return &c.expiredClient; },
                                     "expired", "certificate has expired"},
                      RefusedStation{"none",
                                     [](const auto &) {
                                         // The cast fixes the lambda's return type. A bare nullptr
                                         // would deduce std::nullptr_t, and the lambda would no
                                         // longer convert to the member's function pointer type.
                                         return static_cast<const CertificateFiles *>(nullptr);
                                     },
                                     "certificate required", "TLS handshake failed"}),
    [](const auto &info) { return std::string(info.param.name); });

// The station checks the relay too: a certificate of a CA it does not trust, out of date, or
// for another name is refused before a byte of the protocol goes out.
TEST_F(TlsRelay, StationRefusesARelayItCannotTrust) {
    struct Case {
        const char *name;
        CertificateFiles server;
        const char *reason;
    };
    const Case cases[] = {
        {"otherCa", Certificates().otherServer, "unable to get local issuer certificate"},
        {"expired", expiredServer_, "certificate has expired"},
        {"otherName", elsewhere_, "IP address mismatch"},
    };
    for (const Case &c : cases) {
        // The certificate is a start option, so each case needs a relay of its own; it goes at the
        // end of the round, after the station.
        EchoingLine line(TlsOptions(c.server));
        ASSERT_NE(line.port, 0) << c.name << line.relay.Stderr();
        TlsClient station(line.port, Certificates().authority.certificate.string(),
                          &Certificates().client);
        EXPECT_FALSE(station.Connected()) << c.name;
        EXPECT_TRUE(Has(station.Why(), "not trusted") && Has(station.Why(), c.reason))
            << c.name << ": " << station.Why();
    }
}

// A client that opens a connection and says nothing holds nobody up, and is sent away.
TEST_F(TlsRelay, SilentHandshakeTimesOutWithoutHoldingOthers) {
    EchoingLine line(TlsOptions(Certificates().server));
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    RawRelayClient silent(line.port);
    ASSERT_TRUE(silent.Connected());
    // Taken once the silent client is connected, so the relay's 5 s may have begun slightly
    // earlier. That is why the lower bound below is 4 s and not 5.
    const auto start = std::chrono::steady_clock::now();
    {
        TlsClient station(line.port, Certificates().authority.certificate.string(),
                          &Certificates().client);
        ASSERT_TRUE(station.Connected()) << station.Why();
        EXPECT_EQ(station.Exchange(Packet("F1")), Packet("RF1"));
    }
    // Below the 5 s handshake limit: a station that had to wait for the silent client to be sent
    // away would exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(silent.ClosedByRelay(kWait));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    const std::string log = line.Stop();
    EXPECT_TRUE(Has(log, "TLS handshake not done within 5 s")) << log;
}

// The limits hold for TLS clients too. One beyond them is closed before its handshake, without
// a word: a plain reply would only read as a broken handshake.
TEST_F(TlsRelay, ClientBeyondTheLimitIsClosedBeforeItsHandshake) {
    std::vector<std::string> arguments = TlsOptions(Certificates().server);
    arguments.insert(arguments.end(), {"--max-clients", "1"});
    EchoingLine line(arguments);
    ASSERT_NE(line.port, 0) << line.relay.Stderr();
    const std::string ca = Certificates().authority.certificate.string();
    // Has to stay alive to the end of the test, since it holds the only place. Its exchange shows
    // it is being served before the second client tries.
    TlsClient first(line.port, ca, &Certificates().client);
    ASSERT_TRUE(first.Connected()) << first.Why();
    EXPECT_EQ(first.Exchange(Packet("F1")), Packet("RF1"));
    {
        TlsClient second(line.port, ca, &Certificates().client);
        EXPECT_FALSE(second.Connected());
    }
    // Turning the second client away must not disturb the one already served.
    EXPECT_EQ(first.Exchange(Packet("F2")), Packet("RF2"));
    const std::string log = line.Stop();
    EXPECT_TRUE(Has(log, "refused 127.0.0.1:") && Has(log, "(--max-clients)")) << log;
}

TEST(RelayTlsCommandLine, TlsOptionsGoTogetherAndFilesMustLoad) {
    // Each list lacks at least one of the three TLS options. Exit code 2 stands for such a command
    // line, 1 below for options that are complete but name files that do not load.
    for (const auto &arguments : std::vector<std::vector<std::string>>{
             {"--device", "/dev/null", "--tls-cert", "a.crt"},
             {"--device", "/dev/null", "--tls-client-ca", "ca.crt"},
             {"--device", "/dev/null", "--tls-cert", "a.crt", "--tls-key", "a.key"},
         }) {
        testsupport::ToolProcess relay;
        ASSERT_TRUE(relay.StartTool("kvnet-relay", arguments));
        EXPECT_EQ(relay.WaitForExit(kWait), 2) << ::testing::PrintToString(arguments);
    }
    // A real terminal that stays silent, so the device can be opened and only the missing
    // certificate files are left to stop the relay.
    PtyPeer instrument(PtyPeer::PerFrame([](const std::string &) { return std::string(); }));
    testsupport::ToolProcess relay;
    ASSERT_TRUE(relay.StartTool("kvnet-relay",
                                {"--device", instrument.Path(), "--listen", "127.0.0.1:0",
                                 "--tls-cert", "/nonexistent.crt", "--tls-key", "/nonexistent.key",
                                 "--tls-client-ca", "/nonexistent-ca.crt"}));
    EXPECT_EQ(relay.WaitForExit(kWait), 1);
    EXPECT_TRUE(Has(relay.Stderr(), "/nonexistent.crt")) << relay.Stderr();
}

// The protocol library's relay link in TLS: the coordinator simulator answers through it as
// over the plain relay, and the link configuration has no part in it.
TEST_F(TlsRelay, LibraryPollsTheCoordinatorThroughATlsRelay) {
    testsupport::SimulatorProcess simulator;
    ASSERT_TRUE(simulator.StartSimulator({.arguments = {"--quiet", "--always-full"}}));
    RelayProcess relay;
    const int port =
        relay.StartRelay(simulator.Line(), {.arguments = TlsOptions(Certificates().server)});
    ASSERT_NE(port, 0) << relay.Stderr();

    // The link state is global to the process, so the test starts from a fresh one and resets it
    // at the end. The popup log is emptied too, so that its last entry below comes from this test.
    KVNet20_StanLacza = KVNet20_TypStanuLacza{};
    ScriptPopups(true);
    ClearPopupLog();
    KVNet20_TypStanuLacza &link = KVNet20_StanLacza;
    // The same link type as for a plain relay; TLS comes in only through KVNet20_SetRelayTls,
    // which is called before the link is opened.
    link.TypLacza = PolaczeniePrzezKVNetTCP;
    link.NrIdProg = 0x71;
    std::strcpy(link.NazwaServeraKVNetTCP, "localhost");
    link.NrPortuTCP = port;
    link.TCPIP_TimeOut = 500.0;
    const std::string ca = Certificates().authority.certificate.string();
    ASSERT_EQ(KVNet20_SetRelayTls(ca.c_str(), Certificates().client.certificate.string().c_str(),
                                  Certificates().client.key.string().c_str()),
              0);
    ASSERT_EQ(KVNet20_IniZlacze(0), 0) << GetTCPSystemErrorString();
    char serial[32] = {};
    EXPECT_EQ(KVNet20_PodNumerSeryjny(40, serial), 0);
    EXPECT_STREQ(serial, "GK724001");
    // Closed before the certificate is changed, so that the next KVNet20_IniZlacze has to make a
    // new connection and shake hands with the expired one.
    KVNet20_ZamZlacze();

    // An expired station certificate: the link does not open, and the user is told why.
    ASSERT_EQ(KVNet20_SetRelayTls(ca.c_str(),
                                  Certificates().expiredClient.certificate.string().c_str(),
                                  Certificates().expiredClient.key.string().c_str()),
              0);
    EXPECT_NE(KVNet20_IniZlacze(0), 0);
    EXPECT_TRUE(Has(GetTCPSystemErrorString(), "expired")) << GetTCPSystemErrorString();
    // Fatal on purpose: back() on an empty log would be undefined behaviour.
    ASSERT_FALSE(PopupLog().empty());
    EXPECT_TRUE(Has(PopupLog().back().text, "expired")) << PopupLog().back().text;

    // Both settings outlive the test in this process, so they are cleared for whichever test runs
    // next.
    KVNet20_SetRelayTls(nullptr, nullptr, nullptr);
    KVNet20_StanLacza = KVNet20_TypStanuLacza{};
}

}  // namespace
